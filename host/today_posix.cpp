// Today's services on a POSIX host: paths are the host's own, bytes go through unchanged. The
// Linux host and the browser's build on it; where they differ is in host/posix_kernel.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/posix_kernel.h"
#include "host/today.h"

namespace {

// Turns the errno of the call that just failed into a code that is never 0, since 0 means success
// to the callers. Read it before another call can change errno.
int LastError() {
    return errno != 0 ? errno : EIO;
}

int Descriptor(const PathFile& file) {
    return static_cast<int>(file.Handle);
}

// Repeats KernelWrite until data is empty, because one write may take only part of it. With 10
// bytes and a first write of 6, the next round starts at the seventh byte.
int WriteAll(int fd, std::span<const char> data) {
    while (!data.empty()) {
        const ssize_t wrote = KernelWrite(fd, data.data(), data.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        // No progress and no error: stopping with EIO keeps the loop from spinning forever.
        if (wrote == 0) return EIO;
        data = data.subspan(static_cast<std::size_t>(wrote));
    }
    return 0;
}

}  // namespace

// The two codes of our own are negative, so they cannot be mistaken for errno values, which are
// positive and go to strerror.
std::string HostPathErrorText(int code) {
    if (code == PathNotRegular) return "not a regular file";
    if (code == PathExists) return "already exists";
    return std::strerror(code);
}

int HostPathInfo(std::string_view path, PathInfo& info) {
    info = PathInfo{};
    struct stat status {};
    if (stat(std::string(path).c_str(), &status) != 0) {
        // ENOTDIR means that a leading part of the path is not a directory, so nothing can stand
        // at the full path. info is still Missing from the reset above.
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        return LastError();
    }
    info.Kind = S_ISREG(status.st_mode)   ? PathKind::File
                : S_ISDIR(status.st_mode) ? PathKind::Directory
                                          : PathKind::Other;
    info.Size = static_cast<std::uint64_t>(status.st_size);
    // Only the mode bits count: 0444 is read-only, 0464 is not, because the group may write.
    info.ReadOnly = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    info.Seconds = status.st_mtim.tv_sec;
    info.Nanoseconds = status.st_mtim.tv_nsec;
    return 0;
}

int HostListDirectory(std::string_view path, std::vector<std::string>& names) {
    names.clear();
    DIR* directory = opendir(std::string(path).c_str());
    if (directory == nullptr) return LastError();
    int code = 0;
    for (;;) {
        // readdir gives null both at the end and on an error. Only an errno cleared before the
        // call tells them apart. After an error, names keeps the entries read so far.
        errno = 0;
        const dirent* entry = readdir(directory);
        if (entry == nullptr) {
            code = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(directory);
    return code;
}

// The process's umask takes its bits away from 0777.
int HostMakeDirectory(std::string_view path) {
    if (mkdir(std::string(path).c_str(), 0777) == 0) return 0;
    return errno == EEXIST ? PathExists : LastError();
}

int HostOpenPath(std::string_view path, PathFile& file) {
    (void)HostClosePath(file);
    // A device is refused before it is opened: opening one can act on it (a tape rewinds, a
    // line is raised).
    struct stat before {};
    if (stat(std::string(path).c_str(), &before) != 0) return LastError();
    if (!S_ISREG(before.st_mode)) return PathNotRegular;
    // Non-blocking, so that a FIFO put in the file's place meanwhile is not waited on.
    const int fd = open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return LastError();
    struct stat status {};
    int code = 0;
    if (fstat(fd, &status) != 0) {
        code = LastError();
    } else if (!S_ISREG(status.st_mode)) {
        // The type is checked again on the descriptor itself, as the path may have come to name
        // something else since the first stat.
        code = PathNotRegular;
    }
    // The code was saved before close, which may change errno. file stays closed on every failure.
    if (code != 0) {
        close(fd);
        return code;
    }
    file.Handle = fd;
    file.Position = 0;
    return 0;
}

// Reads until the buffer is full or the file ends. For a 10-byte file, offset 4 and a buffer of 8,
// the first pread gives at most 6 bytes; once they are in, a read at offset 10 gives 0, so got is
// 6 and the result is 0.
int HostReadPath(const PathFile& file, std::uint64_t offset, std::span<char> buffer,
                 std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        const ssize_t read = pread(Descriptor(file), buffer.data() + got, buffer.size() - got,
                                   static_cast<off_t>(offset + got));
        if (read < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    return 0;
}

int HostPathSize(const PathFile& file, std::uint64_t& size) {
    struct stat status {};
    if (fstat(Descriptor(file), &status) != 0) return LastError();
    size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

int HostCreatePath(std::string_view path, PathFile& file) {
    (void)HostClosePath(file);
    // O_EXCL makes the test for the name and the creation one step, so an existing file is never
    // opened or cut short.
    const int fd = open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? PathExists : LastError();
    file.Handle = fd;
    file.Position = 0;
    return 0;
}

// Writes at Position, not at the descriptor's own offset. After a failure Position stands just
// past the bytes that were written.
int HostWritePath(PathFile& file, std::span<const char> data) {
    while (!data.empty()) {
        const ssize_t wrote =
            pwrite(Descriptor(file), data.data(), data.size(), static_cast<off_t>(file.Position));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (wrote == 0) return EIO;
        file.Position += static_cast<std::uint64_t>(wrote);
        data = data.subspan(static_cast<std::size_t>(wrote));
    }
    return 0;
}

int HostSyncPath(const PathFile& file) {
    return KernelSyncFile(Descriptor(file));
}

// Call it after the last write, since a later write sets the time of change anew.
int HostSetPathTime(const PathFile& file, std::int64_t seconds) {
    return KernelSetFileTime(Descriptor(file), seconds);
}

int HostClosePath(PathFile& file) {
    if (!file.IsOpen()) return 0;
    const int fd = Descriptor(file);
    // Cleared before close, so that neither a second call nor the destructor closes a descriptor
    // number that may by then belong to another file.
    file.Handle = -1;
    // A close that is interrupted has still released the descriptor on Linux.
    if (close(fd) != 0 && errno != EINTR) return LastError();
    return 0;
}

// rename works only within one file system; across two it fails and from stays in place.
int HostReplacePath(std::string_view from, std::string_view to) {
    return rename(std::string(from).c_str(), std::string(to).c_str()) == 0 ? 0 : LastError();
}

int HostRemovePath(std::string_view path) {
    return unlink(std::string(path).c_str()) == 0 ? 0 : LastError();
}

int HostSyncDirectoryPath(std::string_view path) {
    // An empty path stands for the working directory, which suits a bare file name with no
    // directory part.
    return KernelSyncDirectory(std::string(path.empty() ? "." : path).c_str());
}

std::vector<std::string> HostToolArguments(int argc, char** argv) {
    // The shell has expanded the wildcards already.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

bool HostOutputIsTerminal() {
    return KernelOutputIsTerminal();
}

int HostWriteOutputText(std::string_view text) {
    return WriteAll(STDOUT_FILENO, text);
}

void HostWriteErrorText(std::string_view text) {
    (void)WriteAll(STDERR_FILENO, text);
}

int HostWriteOutputBytes(std::span<const char> bytes) {
    return WriteAll(STDOUT_FILENO, bytes);
}

int HostFullPath(std::string_view path, std::string& full) {
    full.clear();
    // Given a null buffer, realpath allocates the result, which must be freed here once copied. It
    // fails when the path does not exist, and full is then left empty.
    char* resolved = realpath(std::string(path.empty() ? "." : path).c_str(), nullptr);
    if (resolved == nullptr) return LastError();
    full = resolved;
    std::free(resolved);
    return 0;
}

std::string_view HostPathSeparators() {
    return "/";
}

bool HostNamesMayHoldColon() {
    return true;
}
