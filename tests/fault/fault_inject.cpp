// Preloaded into a refolder run to count its file operations on paths inside one directory and
// to make one of them fail, or to end the process right after one of them. Built for the tests
// only; it wraps the C library functions that the program calls and hands every call on.
//
// Environment:
//   REFOLDER_FAULT_DIR          absolute directory whose files are counted (nothing without it)
//   REFOLDER_FAULT_LOG          file (outside that directory) that gets one line per operation
//   REFOLDER_FAULT_AT           1-based number of the operation that fails
//   REFOLDER_FAULT_ERROR        EIO (that operation alone fails) or ENOSPC (the disk is full from
//                               that operation on: a write there is cut short, later writes fail)
//   REFOLDER_FAULT_KILL_AFTER   SIGKILL right after this operation
//   REFOLDER_FAULT_BREAK_AFTER  SIGINT right after this operation
//   REFOLDER_FAULT_RECORD       file (outside that directory) that gets every operation that
//                               changes what the disk holds, with what it needs to replay it: a
//                               line each, and the bytes written in the file named with ".data"
//                               added (the crash-state explorer replays them)
//   REFOLDER_FAULT_NO_SYNC      1: fsync and fdatasync do nothing and are recorded as "nosync"
//   REFOLDER_FAULT_NO_INDEX_CUT 1: cutting a ".idx" file does nothing and is recorded as "nocut"
//
// The last two stand for a converter that never puts its files on the disk and never cuts back
// an index, so that the explorer can show the faults it finds in one.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int MaxTracked = 1024;
constexpr int MaxDirs = 16;

struct Config {
    bool Ready = false;
    char Dir[PATH_MAX] = {};
    std::size_t DirLength = 0;
    int LogFd = -1;
    long FailAt = 0;
    int Error = EIO;
    long KillAfter = 0;
    long BreakAfter = 0;
    int RecordFd = -1;
    int DataFd = -1;
    long DataSize = 0;
    bool NoSync = false;
    bool NoIndexCut = false;
};

Config config;
long operationCount = 0;
bool diskFull = false;
// Path of every tracked descriptor; empty when the descriptor is not a file of the directory.
char trackedPath[MaxTracked][PATH_MAX];
DIR* trackedDirs[MaxDirs];

long NumberFrom(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 10) : 0;
}

void Setup() {
    if (config.Ready) return;
    config.Ready = true;
    const char* dir = getenv("REFOLDER_FAULT_DIR");
    if (dir == nullptr || dir[0] != '/') return;
    std::snprintf(config.Dir, sizeof config.Dir, "%s", dir);
    config.DirLength = std::strlen(config.Dir);
    while (config.DirLength > 1 && config.Dir[config.DirLength - 1] == '/') {
        config.Dir[--config.DirLength] = '\0';
    }
    if (const char* log = getenv("REFOLDER_FAULT_LOG"); log != nullptr) {
        config.LogFd = static_cast<int>(
            syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    }
    config.FailAt = NumberFrom("REFOLDER_FAULT_AT");
    if (const char* error = getenv("REFOLDER_FAULT_ERROR");
        error != nullptr && std::strcmp(error, "ENOSPC") == 0) {
        config.Error = ENOSPC;
    }
    config.KillAfter = NumberFrom("REFOLDER_FAULT_KILL_AFTER");
    config.BreakAfter = NumberFrom("REFOLDER_FAULT_BREAK_AFTER");
    if (const char* record = getenv("REFOLDER_FAULT_RECORD"); record != nullptr) {
        char data[PATH_MAX];
        std::snprintf(data, sizeof data, "%s.data", record);
        const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
        config.RecordFd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, record, flags, 0644));
        config.DataFd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, data, flags, 0644));
    }
    config.NoSync = NumberFrom("REFOLDER_FAULT_NO_SYNC") == 1;
    config.NoIndexCut = NumberFrom("REFOLDER_FAULT_NO_INDEX_CUT") == 1;
}

// Joins a path to a base and takes out "." and ".." components, without looking at the disk.
void Normalize(const char* base, const char* path, char* out, std::size_t size) {
    char joined[PATH_MAX * 2];
    if (path[0] == '/') {
        std::snprintf(joined, sizeof joined, "%s", path);
    } else {
        std::snprintf(joined, sizeof joined, "%s/%s", base, path);
    }
    std::size_t length = 0;
    out[0] = '\0';
    const char* p = joined;
    while (*p != '\0') {
        while (*p == '/') ++p;
        const char* end = p;
        while (*end != '\0' && *end != '/') ++end;
        const std::size_t n = static_cast<std::size_t>(end - p);
        if (n == 0 || (n == 1 && p[0] == '.')) {
        } else if (n == 2 && p[0] == '.' && p[1] == '.') {
            while (length > 0 && out[length - 1] != '/') --length;
            if (length > 0) --length;
            out[length] = '\0';
        } else if (length + n + 2 < size) {
            out[length++] = '/';
            std::memcpy(out + length, p, n);
            length += n;
            out[length] = '\0';
        }
        p = end;
    }
    if (length == 0) std::snprintf(out, size, "/");
}

// True when the path (relative to dirfd) names the directory or something inside it.
bool Inside(int dirfd, const char* path, char* resolved, std::size_t size) {
    Setup();
    if (config.DirLength == 0 || path == nullptr) return false;
    char base[PATH_MAX];
    if (path[0] == '/') {
        base[0] = '\0';
    } else if (dirfd == AT_FDCWD) {
        if (syscall(SYS_getcwd, base, sizeof base) < 0) return false;
    } else if (dirfd >= 0 && dirfd < MaxTracked && trackedPath[dirfd][0] != '\0') {
        std::snprintf(base, sizeof base, "%s", trackedPath[dirfd]);
    } else {
        return false;
    }
    if (path[0] == '\0') {
        std::snprintf(resolved, size, "%s", base);
    } else {
        Normalize(base, path, resolved, size);
    }
    return std::strncmp(resolved, config.Dir, config.DirLength) == 0 &&
           (resolved[config.DirLength] == '\0' || resolved[config.DirLength] == '/');
}

bool Tracked(int fd) {
    return fd >= 0 && fd < MaxTracked && trackedPath[fd][0] != '\0';
}

void Track(int fd, const char* path) {
    if (fd >= 0 && fd < MaxTracked) {
        std::snprintf(trackedPath[fd], sizeof trackedPath[fd], "%s", path);
    }
}

void Untrack(int fd) {
    if (fd >= 0 && fd < MaxTracked) trackedPath[fd][0] = '\0';
}

void Log(long number, const char* operation, const char* path, bool succeeded) {
    if (config.LogFd < 0) return;
    const char* name =
        path + (std::strncmp(path, config.Dir, config.DirLength) == 0 ? config.DirLength : 0);
    char line[PATH_MAX + 64];
    const int n = std::snprintf(line, sizeof line, "%ld %s %s %s\n", number, operation,
                                name[0] != '\0' ? name : "/", succeeded ? "ok" : "failed");
    if (n > 0) {
        syscall(SYS_write, config.LogFd, line,
                static_cast<std::size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
    }
}

// A path as the record names it: inside the directory, from its root ("/" for the directory).
const char* RecordName(const char* path) {
    const char* name =
        path + (std::strncmp(path, config.Dir, config.DirLength) == 0 ? config.DirLength : 0);
    return name[0] != '\0' ? name : "/";
}

void RecordLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RecordLine(const char* format, ...) {
    if (config.RecordFd < 0) return;
    char line[PATH_MAX * 2 + 64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0 && n < static_cast<int>(sizeof line)) {
        syscall(SYS_write, config.RecordFd, line, static_cast<std::size_t>(n));
    }
}

// The bytes of a write go to the data file; the record line says where they stand in it.
void RecordWrite(const char* operation, int fd, long long offset, const void* data,
                 ssize_t written) {
    if (config.RecordFd < 0 || written < 0) return;
    const long at = config.DataSize;
    const char* bytes = static_cast<const char*>(data);
    for (ssize_t done = 0; done < written;) {
        const long n = syscall(SYS_write, config.DataFd, bytes + done,
                               static_cast<std::size_t>(written - done));
        if (n <= 0) break;
        done += n;
    }
    config.DataSize += static_cast<long>(written);
    RecordLine("%s %d %lld %zd %ld\n", operation, fd, offset, written, at);
}

bool EndsWithIndex(const char* path) {
    const std::size_t length = std::strlen(path);
    return length >= 4 && strcasecmp(path + length - 4, ".idx") == 0;
}

const char* pendingOperation = "";
char pendingPath[PATH_MAX];

// Counts one operation; true when it is to fail.
bool Count(const char* operation, const char* path) {
    const long number = ++operationCount;
    pendingOperation = operation;
    std::snprintf(pendingPath, sizeof pendingPath, "%s", path);
    if (number == config.FailAt) {
        if (config.Error == ENOSPC) diskFull = true;
        return true;
    }
    return false;
}

// Logs the operation just done with its outcome, and ends the process when it is the one to
// stop after.
void AfterOperation(bool succeeded) {
    const int savedErrno = errno;
    const long number = operationCount;
    Log(number, pendingOperation, pendingPath, succeeded);
    if (number == config.KillAfter) syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
    if (number == config.BreakAfter) kill(getpid(), SIGINT);
    errno = savedErrno;
}

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int Fail() {
    errno = config.Error;
    return -1;
}

// The injected failure of the operation just counted.
int Failed() {
    AfterOperation(false);
    return Fail();
}

// Whether an open passes a mode for the file it may make.
bool TakesMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// Opens relative to dirfd; counted when the path lies inside the directory.
int OpenAt(int dirfd, const char* path, int flags, mode_t mode, const char* operation,
           int (*real)(int, const char*, int, ...)) {
    char resolved[PATH_MAX];
    if (!Inside(dirfd, path, resolved, sizeof resolved)) return real(dirfd, path, flags, mode);
    if (Count(operation, resolved)) return Failed();
    const int fd = real(dirfd, path, flags, mode);
    if (fd >= 0) {
        Track(fd, resolved);
        RecordLine("open %d %s %d\n", fd, RecordName(resolved), flags);
    }
    AfterOperation(fd >= 0);
    return fd;
}

int FdOperation(int fd, const char* operation) {
    if (!Tracked(fd)) return 0;
    return Count(operation, trackedPath[fd]) ? 1 : 2;
}

// A write: while the disk is full it fails, and the write that fills it is cut short.
ssize_t WriteOperation(int fd, const void* data, size_t size, off_t offset, bool positioned,
                       const char* operation) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    static const auto realPwrite = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    auto call = [&](size_t n) {
        return positioned ? realPwrite(fd, data, n, offset) : real(fd, data, n);
    };
    if (!Tracked(fd)) {
        const ssize_t result = call(size);
        // What the program shows tells the explorer where a folder's progress line ends.
        if (fd == STDOUT_FILENO) RecordWrite("stdout", fd, 0, data, result);
        return result;
    }
    const long long at =
        positioned ? static_cast<long long>(offset) : syscall(SYS_lseek, fd, 0, SEEK_CUR);
    const bool wasFull = diskFull;
    const bool fail = Count(operation, trackedPath[fd]);
    ssize_t result;
    if (wasFull && size > 0) {
        errno = ENOSPC;
        result = -1;
    } else if (fail && config.Error == ENOSPC && size > 1) {
        result = call(size / 2);
    } else if (fail) {
        result = Fail();
    } else {
        result = call(size);
    }
    if (!fail) RecordWrite("write", fd, at, data, result);
    AfterOperation(result >= 0 && !fail);
    return result;
}

// An operation on a descriptor, counted when the descriptor is a file of the directory.
template <typename Call>
auto OnDescriptor(int fd, const char* operation, Call call) -> decltype(call()) {
    const int state = FdOperation(fd, operation);
    if (state == 1) return Failed();
    const auto result = call();
    if (state != 0) AfterOperation(result >= 0);
    return result;
}

// An operation on a path relative to dirfd, counted when the path lies inside the directory.
template <typename Call>
int OnPath(int dirfd, const char* path, const char* operation, Call call) {
    char resolved[PATH_MAX];
    if (!Inside(dirfd, path, resolved, sizeof resolved)) return call();
    const bool fail = Count(operation, resolved);
    const int result = fail ? -1 : call();
    AfterOperation(result == 0);
    return fail ? Fail() : result;
}

// An operation on two paths, counted under the first when it lies inside the directory, else
// under the second when that does.
template <typename Call>
int OnPaths(int fromDir, const char* from, int toDir, const char* to, const char* operation,
            Call call) {
    char resolvedFrom[PATH_MAX];
    char resolvedTo[PATH_MAX];
    const bool inside = Inside(fromDir, from, resolvedFrom, sizeof resolvedFrom);
    if (!Inside(toDir, to, resolvedTo, sizeof resolvedTo) && !inside) return call();
    const bool fail = Count(operation, inside ? resolvedFrom : resolvedTo);
    const int result = fail ? -1 : call();
    if (result == 0) {
        RecordLine("%s %s %s\n", operation, RecordName(resolvedFrom), RecordName(resolvedTo));
    }
    AfterOperation(result == 0);
    return fail ? Fail() : result;
}

bool TrackedDir(DIR* dir) {
    for (DIR* d : trackedDirs) {
        if (d != nullptr && d == dir) return true;
    }
    return false;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (TakesMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    return OpenAt(AT_FDCWD, path, flags, mode, "open", real);
}

int __open_2(const char* path, int flags) {
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    return OpenAt(AT_FDCWD, path, flags, 0, "open", real);
}

int openat(int dirfd, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (TakesMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    return OpenAt(dirfd, path, flags, mode, "open", real);
}

// The opens of the 64-bit names do just what the plain ones do.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int __open64_2(const char* path, int flags) __attribute__((alias("__open_2")));
int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

int creat(const char* path, mode_t mode) {
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    return OpenAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode, "open", real);
}

int creat64(const char* path, mode_t mode) {
    return creat(path, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
    static const auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
    return OnDescriptor(fd, "read", [&] { return real(fd, buffer, size); });
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    static const auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return OnDescriptor(fd, "pread", [&] { return real(fd, buffer, size, offset); });
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
    return pread(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* data, size_t size) {
    return WriteOperation(fd, data, size, 0, false, "write");
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    return WriteOperation(fd, data, size, offset, true, "pwrite");
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    return pwrite(fd, data, size, offset);
}

int close(int fd) {
    static const auto real = Real<int (*)(int)>("close");
    const int state = FdOperation(fd, "close");
    if (state != 0) RecordLine("close %d\n", fd);
    Untrack(fd);
    // The descriptor is gone whether or not the close reports a failure.
    const int result = real(fd);
    if (state != 0) AfterOperation(state == 2 && result == 0);
    return state == 1 ? Fail() : result;
}

int fstat(int fd, struct stat* info) {
    static const auto real = Real<int (*)(int, struct stat*)>("fstat");
    return OnDescriptor(fd, "fstat", [&] { return real(fd, info); });
}

int fstat64(int fd, struct stat64* info) {
    return fstat(fd, reinterpret_cast<struct stat*>(info));
}

int fstatat(int dirfd, const char* path, struct stat* info, int flags) {
    static const auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return OnPath(dirfd, path, "stat", [&] { return real(dirfd, path, info, flags); });
}

int fstatat64(int dirfd, const char* path, struct stat64* info, int flags) {
    return fstatat(dirfd, path, reinterpret_cast<struct stat*>(info), flags);
}

int newfstatat(int dirfd, const char* path, struct stat* info, int flags) {
    return fstatat(dirfd, path, info, flags);
}

int stat(const char* path, struct stat* info) {
    return fstatat(AT_FDCWD, path, info, 0);
}

int stat64(const char* path, struct stat64* info) {
    return fstatat(AT_FDCWD, path, reinterpret_cast<struct stat*>(info), 0);
}

int lstat(const char* path, struct stat* info) {
    return fstatat(AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW);
}

int lstat64(const char* path, struct stat64* info) {
    return fstatat(AT_FDCWD, path, reinterpret_cast<struct stat*>(info), AT_SYMLINK_NOFOLLOW);
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* info) {
    static const auto real =
        Real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    return OnPath(dirfd, path, "stat", [&] { return real(dirfd, path, flags, mask, info); });
}

off_t lseek(int fd, off_t offset, int whence) {
    static const auto real = Real<off_t (*)(int, off_t, int)>("lseek");
    return OnDescriptor(fd, "lseek", [&] { return real(fd, offset, whence); });
}

off_t lseek64(int fd, off_t offset, int whence) {
    return lseek(fd, offset, whence);
}

int ftruncate(int fd, off_t size) {
    static const auto real = Real<int (*)(int, off_t)>("ftruncate");
    if (config.NoIndexCut && Tracked(fd) && EndsWithIndex(trackedPath[fd])) {
        return OnDescriptor(fd, "nocut", [&] {
            RecordLine("nocut %d %lld\n", fd, static_cast<long long>(size));
            return 0;
        });
    }
    return OnDescriptor(fd, "ftruncate", [&] {
        const int result = real(fd, size);
        if (result == 0) RecordLine("truncate %d %lld\n", fd, static_cast<long long>(size));
        return result;
    });
}

int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    return OnDescriptor(fd, config.NoSync ? "nosync" : "fsync", [&] {
        const int result = config.NoSync ? 0 : real(fd);
        if (result == 0) RecordLine("%s %d\n", config.NoSync ? "nosync" : "fsync", fd);
        return result;
    });
}

int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    return OnDescriptor(fd, config.NoSync ? "nosync" : "fdatasync", [&] {
        const int result = config.NoSync ? 0 : real(fd);
        if (result == 0) RecordLine("%s %d\n", config.NoSync ? "nosync" : "fdatasync", fd);
        return result;
    });
}

int ftruncate64(int fd, off_t size) {
    return ftruncate(fd, size);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return OnPaths(fromDir, from, toDir, to, "rename",
                   [&] { return real(fromDir, from, toDir, to, flags); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    return renameat2(fromDir, from, toDir, to, 0);
}

int rename(const char* from, const char* to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return OnPaths(fromDir, from, toDir, to, "link",
                   [&] { return real(fromDir, from, toDir, to, flags); });
}

int link(const char* from, const char* to) {
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int unlinkat(int dirfd, const char* path, int flags) {
    static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    char resolved[PATH_MAX];
    const bool inside = Inside(dirfd, path, resolved, sizeof resolved);
    return OnPath(dirfd, path, "unlink", [&] {
        const int result = real(dirfd, path, flags);
        if (result == 0 && inside) RecordLine("unlink %s\n", RecordName(resolved));
        return result;
    });
}

int unlink(const char* path) {
    return unlinkat(AT_FDCWD, path, 0);
}

DIR* opendir(const char* path) {
    static const auto real = Real<DIR* (*)(const char*)>("opendir");
    char resolved[PATH_MAX];
    if (!Inside(AT_FDCWD, path, resolved, sizeof resolved)) return real(path);
    if (Count("opendir", resolved)) {
        AfterOperation(false);
        errno = config.Error;
        return nullptr;
    }
    DIR* dir = real(path);
    if (dir != nullptr) {
        for (DIR*& slot : trackedDirs) {
            if (slot == nullptr) {
                slot = dir;
                break;
            }
        }
        Track(dirfd(dir), resolved);
    }
    AfterOperation(dir != nullptr);
    return dir;
}

struct dirent* readdir(DIR* dir) {
    static const auto real = Real<struct dirent* (*)(DIR*)>("readdir");
    if (!TrackedDir(dir)) return real(dir);
    const bool fail = Count("readdir", trackedPath[dirfd(dir)]);
    struct dirent* entry = nullptr;
    if (fail) {
        AfterOperation(false);
        errno = config.Error;
        return nullptr;
    }
    // The end of the directory is no failure: errno stays 0.
    errno = 0;
    entry = real(dir);
    AfterOperation(entry != nullptr || errno == 0);
    return entry;
}

struct dirent64* readdir64(DIR* dir) {
    return reinterpret_cast<struct dirent64*>(readdir(dir));
}

int closedir(DIR* dir) {
    static const auto real = Real<int (*)(DIR*)>("closedir");
    if (!TrackedDir(dir)) return real(dir);
    for (DIR*& slot : trackedDirs) {
        if (slot == dir) slot = nullptr;
    }
    const int fd = dirfd(dir);
    const bool fail = Count("closedir", trackedPath[fd]);
    Untrack(fd);
    const int result = real(dir);
    AfterOperation(!fail && result == 0);
    return fail ? Fail() : result;
}

ssize_t getdents64(int fd, void* buffer, size_t size) {
    static const auto real = Real<ssize_t (*)(int, void*, size_t)>("getdents64");
    return OnDescriptor(fd, "getdents", [&] { return real(fd, buffer, size); });
}

int utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) {
    static const auto real =
        Real<int (*)(int, const char*, const struct timespec*, int)>("utimensat");
    char resolved[PATH_MAX];
    // A null path sets the times of dirfd itself; the declaration claims it never is null.
    const char* name = path;
    asm volatile("" : "+r"(name));
    const bool inside =
        name == nullptr ? Tracked(dirfd) : Inside(dirfd, name, resolved, sizeof resolved);
    if (!inside) return real(dirfd, path, times, flags);
    const bool fail = Count("utimens", name == nullptr ? trackedPath[dirfd] : resolved);
    const int result = fail ? -1 : real(dirfd, path, times, flags);
    AfterOperation(result == 0);
    return fail ? Fail() : result;
}

int futimens(int fd, const struct timespec times[2]) {
    static const auto real = Real<int (*)(int, const struct timespec*)>("futimens");
    return OnDescriptor(fd, "utimens", [&] {
        const int result = real(fd, times);
        if (result == 0) RecordLine("utimens %d\n", fd);
        return result;
    });
}

}  // extern "C"
