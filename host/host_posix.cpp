// The DOS services on a POSIX host. Drive C: is the host's root; its current directory is the
// process's working directory. A DOS path is resolved one component at a time, ignoring ASCII
// letter case, with the exact spelling preferred; several matches and no exact one resolve to
// nothing. The Linux host and the browser's build on it; the calls where they differ are in
// host/posix_kernel.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "host/dos_names.h"
#include "host/dos_search.h"
#include "host/host.h"
#include "host/posix_kernel.h"

namespace {

constexpr char HostDrive = 'C';

// A code for failures that have no errno of their own (an ambiguous name, a wrong kind).
int Fail(int code) {
    return code != 0 ? code : EIO;
}
int LastError() {
    return Fail(errno);
}

// The working directory, split into its components, read once: the process never changes it.
const std::vector<std::string>& WorkingComponents() {
    static const std::vector<std::string> components = [] {
        std::vector<std::string> parts;
        std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
        if (!cwd) return parts;
        std::string_view rest(cwd.get());
        while (!rest.empty()) {
            const auto slash = rest.find('/');
            if (slash != 0) parts.emplace_back(rest.substr(0, slash));
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        return parts;
    }();
    return components;
}

// What the program knows of a directory's names: every host spelling, grouped by its
// upper-case form. Read once, then kept true by the program's own creates, renames and
// erases; an operation that finds a name gone tells the truth anyway.
struct Listing {
    std::unordered_map<std::string, std::vector<std::string>> ByUpper;
};

std::unordered_map<std::string, Listing>& Listings() {
    static std::unordered_map<std::string, Listing> listings;
    return listings;
}

void AddName(Listing& listing, const std::string& spelling) {
    auto& names = listing.ByUpper[UpperAscii(spelling)];
    if (std::find(names.begin(), names.end(), spelling) == names.end()) names.push_back(spelling);
}

void DropName(Listing& listing, const std::string& spelling) {
    const auto found = listing.ByUpper.find(UpperAscii(spelling));
    if (found == listing.ByUpper.end()) return;
    auto& names = found->second;
    // An emptied entry stays: the temporary file's name comes and goes with every message.
    names.erase(std::remove(names.begin(), names.end(), spelling), names.end());
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirPointer = std::unique_ptr<DIR, DirCloser>;

// Reads every name of a directory; a directory that cannot be read whole fails.
int ReadDirectory(const std::string& hostDir, std::vector<std::string>& names) {
    DirPointer dir(opendir(hostDir.c_str()));
    if (!dir) return LastError();
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return LastError();
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    return 0;
}

void Remember(const std::string& hostDir, const std::vector<std::string>& names) {
    Listing listing;
    for (const auto& name : names) AddName(listing, name);
    Listings()[hostDir] = std::move(listing);
}

// The listing asked for last: nearly every operation of a run is in the folder's directory.
struct RecentListing {
    std::string HostDirectory;
    Listing* Found = nullptr;
};

RecentListing& Recent() {
    static RecentListing recent;
    return recent;
}

int ListingOf(const std::string& hostDir, Listing*& listing) {
    auto& recent = Recent();
    if (recent.Found != nullptr && recent.HostDirectory == hostDir) {
        listing = recent.Found;
        return 0;
    }
    auto found = Listings().find(hostDir);
    if (found == Listings().end()) {
        std::vector<std::string> names;
        if (const int code = ReadDirectory(hostDir, names); code != 0) return code;
        Remember(hostDir, names);
        found = Listings().find(hostDir);
    }
    listing = &found->second;
    recent = {hostDir, listing};
    return 0;
}

void Forget(const std::string& hostDir) {
    Recent() = {};
    Listings().erase(hostDir);
}

std::string JoinHost(const std::string& hostDir, std::string_view name) {
    // A name in the working directory needs no "./": one component less for the host to walk.
    if (hostDir == ".") return std::string(name);
    std::string path = hostDir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// The host spelling of one name in a directory. exists is false when no entry of that name is
// there; the name is then given as it was asked for.
int LookUp(const std::string& hostDir, std::string_view name, std::string& spelling, bool& exists) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return ENOENT;
    }
    Listing* listing = nullptr;
    if (const int code = ListingOf(hostDir, listing); code != 0) return code;
    const auto found = listing->ByUpper.find(UpperAscii(name));
    exists = false;
    spelling = name;
    if (found == listing->ByUpper.end() || found->second.empty()) return 0;
    const auto& names = found->second;
    if (std::find(names.begin(), names.end(), name) != names.end()) {
        exists = true;
        return 0;
    }
    if (names.size() != 1) return ENOENT;  // several spellings and none exact: ambiguous
    spelling = names.front();
    exists = true;
    return 0;
}

// A DOS path split into the host directory that holds its last component, and that component.
struct ResolvedPath {
    std::string HostDirectory;
    std::string Name;
};

// Takes the first component off a DOS path, with the "\\" behind it.
std::string_view TakeComponent(std::string_view& rest) {
    const auto slash = rest.find('\\');
    const std::string_view component = rest.substr(0, slash);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    return component;
}

// The last directory part, as written, that named the working directory itself. A folder's files
// all lie in one directory, and whether a text spells the working directory's own path depends on
// nothing but the text.
struct WorkingSpelling {
    bool Known = false;
    std::string Text;
};

WorkingSpelling& LastWorkingSpelling() {
    static WorkingSpelling spelling;
    return spelling;
}

// Resolves every directory of a DOS path; the last component is left as it was given. Every
// file operation comes through here, so the path is walked in place rather than split.
int ResolveDirectory(std::string_view path, ResolvedPath& resolved) {
    if (path.size() >= 2 && path[1] == ':') {
        if (UpperAscii(path[0]) != HostDrive) return ENODEV;
        path.remove_prefix(2);
    }
    const bool absolute = !path.empty() && path.front() == '\\';
    if (absolute) path.remove_prefix(1);
    const auto lastSlash = path.rfind('\\');
    const bool hasDirectories = lastSlash != std::string_view::npos;
    std::string_view directories = hasDirectories ? path.substr(0, lastSlash) : std::string_view();
    const std::string_view name = hasDirectories ? path.substr(lastSlash + 1) : path;

    // A path inside the working directory goes through it, never through a look-alike above;
    // a relative path always is inside it.
    std::string hostDir(1, '.');
    auto& known = LastWorkingSpelling();
    if (!absolute || !known.Known || directories != known.Text) {
        std::size_t count =  // directories in front of the last component
            hasDirectories ? 1 + static_cast<std::size_t>(
                                     std::count(directories.begin(), directories.end(), '\\'))
                           : 0;
        if (absolute) {
            const std::string_view written = directories;
            const auto& working = WorkingComponents();
            std::string_view rest = directories;
            bool inside = count >= working.size();
            for (std::size_t i = 0; inside && i < working.size(); ++i) {
                inside = EqualIgnoringCase(working[i], TakeComponent(rest));
            }
            if (inside) {
                directories = rest;
                count -= working.size();
                if (count == 0) known = {true, std::string(written)};
            } else {
                hostDir.assign(1, '/');
            }
        }
        for (; count > 0; --count) {
            std::string spelling;
            bool exists = false;
            if (const int code = LookUp(hostDir, TakeComponent(directories), spelling, exists);
                code != 0) {
                return code;
            }
            if (!exists) return ENOENT;
            hostDir = JoinHost(hostDir, spelling);
        }
    }
    resolved.HostDirectory = std::move(hostDir);
    resolved.Name = std::string(name);
    return 0;
}

// The host path of an existing entry.
int ResolveExisting(std::string_view path, ResolvedPath& resolved, std::string& hostPath) {
    if (const int code = ResolveDirectory(path, resolved); code != 0) return code;
    std::string spelling;
    bool exists = false;
    if (const int code = LookUp(resolved.HostDirectory, resolved.Name, spelling, exists);
        code != 0) {
        return code;
    }
    resolved.Name = spelling;
    hostPath = JoinHost(resolved.HostDirectory, spelling);
    return 0;
}

// The spelling of a name that is about to be made: like the folder's saved-folder file when
// there is one. Fails when an entry of that name exists in any spelling.
int ResolveNew(std::string_view path, ResolvedPath& resolved, std::string& hostPath) {
    if (const int code = ResolveDirectory(path, resolved); code != 0) return code;
    std::string spelling;
    bool exists = false;
    if (const int code = LookUp(resolved.HostDirectory, resolved.Name, spelling, exists);
        code != 0) {
        return code;
    }
    if (exists) return EEXIST;
    const auto dot = resolved.Name.find('.');
    const std::string saved = resolved.Name.substr(0, dot) + ".sav";
    std::string savedSpelling;
    bool savedExists = false;
    if (LookUp(resolved.HostDirectory, saved, savedSpelling, savedExists) == 0 && savedExists) {
        resolved.Name = SpellLike(resolved.Name, savedSpelling);
    }
    hostPath = JoinHost(resolved.HostDirectory, resolved.Name);
    return 0;
}

bool IsReadOnly(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool KindMatches(const struct stat& info, std::uint8_t mask) {
    return mask == EveryEntry || S_ISREG(info.st_mode);
}

// The kind and size of a directory entry, following a symbolic link. A link that leads nowhere
// is an entry of its own kind; any other failure to tell fails.
int EntryInfo(const std::string& hostPath, struct stat& info) {
    if (stat(hostPath.c_str(), &info) == 0) return 0;
    const int code = errno;
    if ((code == ENOENT || code == ELOOP) && lstat(hostPath.c_str(), &info) == 0 &&
        S_ISLNK(info.st_mode)) {
        return 0;
    }
    return Fail(code);
}

HostEntry MakeEntry(const std::string& name, const struct stat& info) {
    return {UpperAscii(name), static_cast<std::uint32_t>(info.st_size)};
}

// Lists a DOS name once when any of its host spellings (in byte order) is of a kind the mask
// takes, with the size of the first that is.
int ListDosName(const std::string& hostDir, std::vector<std::string>& spellings, std::uint8_t mask,
                HostSearch& search) {
    std::sort(spellings.begin(), spellings.end());
    for (const auto& spelling : spellings) {
        if (!IsDosName(spelling)) return 0;
        struct stat info {};
        if (const int code = EntryInfo(JoinHost(hostDir, spelling), info); code != 0) return code;
        if (KindMatches(info, mask)) {
            search.Matches.push_back(MakeEntry(spelling, info));
            return 0;
        }
    }
    return 0;
}

// A name without wildcards. For every kind of entry it is the size question, which answers for
// the entry an open of the name reaches: a name that several spellings share, none of them the
// one asked for, has none. For ordinary files it is the folder search, which lists the DOS name
// when any of its spellings is an ordinary file; the open that follows then decides.
int FindExact(const ResolvedPath& where, std::uint8_t mask, HostSearch& search) {
    std::string spelling;
    bool exists = false;
    const int code = LookUp(where.HostDirectory, where.Name, spelling, exists);
    if (code == 0 && !exists) return ENOENT;
    std::vector<std::string> spellings;
    if (mask == EveryEntry) {
        if (code != 0) return code;
        spellings.push_back(std::move(spelling));
    } else {
        // LookUp has read the listing that holds every spelling, or failed to.
        Listing* listing = nullptr;
        if (const int listed = ListingOf(where.HostDirectory, listing); listed != 0) return listed;
        const auto found = listing->ByUpper.find(UpperAscii(where.Name));
        if (found == listing->ByUpper.end()) return ENOENT;
        spellings = found->second;
    }
    return ListDosName(where.HostDirectory, spellings, mask, search);
}

int FindMatching(const ResolvedPath& where, std::uint8_t mask, HostSearch& search) {
    // No DOS name holds "/" (or NUL): a pattern with one finds nothing, even where a "*" in
    // front of it would make the rest of its part not count.
    if (where.Name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) return ENOENT;
    std::vector<std::string> names;
    if (const int code = ReadDirectory(where.HostDirectory, names); code != 0) return code;
    Remember(where.HostDirectory, names);
    // Spellings that differ only in letter case are one DOS name, listed once.
    std::vector<std::pair<std::string, std::string>> byDosName;  // upper case, host spelling
    byDosName.reserve(names.size());
    for (auto& name : names) {
        std::string upper = UpperAscii(name);
        if (!IsDosName(upper) || !MatchesDosPattern(where.Name, upper)) continue;
        byDosName.emplace_back(std::move(upper), std::move(name));
    }
    std::sort(byDosName.begin(), byDosName.end());
    std::vector<std::string> spellings;
    for (auto next = byDosName.begin(); next != byDosName.end();) {
        spellings.clear();
        const std::string& upper = next->first;
        auto last = next;
        for (; last != byDosName.end() && last->first == upper; ++last) {
            spellings.push_back(last->second);
        }
        next = last;
        if (const int code = ListDosName(where.HostDirectory, spellings, mask, search); code != 0) {
            return code;
        }
    }
    return 0;
}

// What an open saw of its file, by handle, to spare two calls that follow it: the size that
// opening for appending asks for at once (the open has just looked), and the read after a
// short one that only makes sure the end has come. A short read at or past the size the open
// saw has reached the end: a file is read as it stood when it was opened, until the handle
// writes to it.
struct OpenedFile {
    bool SizeFresh = false;
    std::uint64_t Size = 0;
    bool ReadsCounted = false;  // since the open, only reads
    std::uint64_t BytesRead = 0;
    bool AtEnd = false;
    std::string HostPath;   // empty for a file the program created
    bool Erasable = false;  // a regular file that is not read-only
};

// The file that the last close released, as its open saw it. The temporary file is closed and
// erased at once for every message: the erase takes the open's look at the file for its own.
struct ClosedFile {
    std::string HostPath;
    bool Erasable = false;
};

ClosedFile& LastClosed() {
    static ClosedFile closed;
    return closed;
}

std::vector<OpenedFile>& OpenedFiles() {
    static std::vector<OpenedFile> files;
    return files;
}

OpenedFile* Opened(HostHandle handle) {
    auto& files = OpenedFiles();
    if (handle < 0 || static_cast<std::size_t>(handle) >= files.size()) return nullptr;
    return &files[static_cast<std::size_t>(handle)];
}

void NoteOpened(HostHandle handle, std::uint64_t size, const std::string& hostPath, bool erasable) {
    auto& files = OpenedFiles();
    if (static_cast<std::size_t>(handle) >= files.size()) {
        files.resize(static_cast<std::size_t>(handle) + 1);
    }
    auto& file = files[static_cast<std::size_t>(handle)];
    file = {true, size, true, 0, false, {}, erasable};
    file.HostPath = hostPath;
}

// Anything done with a handle may change its file: what the open saw is no longer the truth.
void Used(HostHandle handle) {
    if (OpenedFile* file = Opened(handle)) file->SizeFresh = false;
}

// A write, a cut or a close: the handle's reads are no longer counted.
void Changed(HostHandle handle) {
    if (OpenedFile* file = Opened(handle)) {
        file->SizeFresh = false;
        file->ReadsCounted = false;
    }
}

// Opens a regular file only: a directory, FIFO, socket or device is refused before a byte moves.
int OpenRegular(const std::string& hostPath, int flags, HostHandle& handle) {
    const int fd = open(hostPath.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return LastError();
    struct stat info {};
    int code = 0;
    if (fstat(fd, &info) != 0) {
        code = LastError();
    } else if (!S_ISREG(info.st_mode)) {
        code = EISDIR;
    } else if ((flags & O_ACCMODE) != O_RDONLY && IsReadOnly(info)) {
        code = EACCES;  // read-only holds for root too, as the DOS attribute did
    }
    if (code != 0) {
        close(fd);
        return code;
    }
    NoteOpened(fd, static_cast<std::uint64_t>(info.st_size), hostPath, !IsReadOnly(info));
    handle = fd;
    return 0;
}

}  // namespace

char HostCurrentDrive() {
    return HostDrive;
}

int HostCurrentDirectory(char drive, std::string& directory) {
    if (UpperAscii(drive) != HostDrive) return ENODEV;
    directory = JoinDosPath(WorkingComponents());
    return 0;
}

int HostFindFirst(std::string_view pattern, std::uint8_t mask, HostSearch& search,
                  HostEntry& entry) {
    search = HostSearch{};
    ResolvedPath where;
    if (const int code = ResolveDirectory(pattern, where); code != 0) return code;
    return FirstMatch(HasWildcards(where.Name) ? FindMatching(where, mask, search)
                                               : FindExact(where, mask, search),
                      search, entry);
}

int HostFindNext(HostSearch& search, HostEntry& entry) {
    return NextMatch(search, entry);
}

int HostOpen(std::string_view name, HostAccess access, HostHandle& handle) {
    ResolvedPath resolved;
    std::string hostPath;
    if (const int code = ResolveExisting(name, resolved, hostPath); code != 0) return code;
    return OpenRegular(hostPath, access == HostAccess::Read ? O_RDONLY : O_RDWR, handle);
}

int HostCreate(std::string_view name, HostHandle& handle) {
    LastClosed() = {};
    ResolvedPath resolved;
    std::string hostPath;
    if (const int code = ResolveNew(name, resolved, hostPath); code != 0) return code;
    const int fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        const int code = LastError();
        Forget(resolved.HostDirectory);
        return code;
    }
    Listing* listing = nullptr;
    if (ListingOf(resolved.HostDirectory, listing) == 0) AddName(*listing, resolved.Name);
    Changed(fd);  // the number may be one that a closed handle had
    if (OpenedFile* file = Opened(fd)) file->HostPath.clear();
    handle = fd;
    return 0;
}

int HostRead(HostHandle handle, std::span<char> buffer, std::size_t& got) {
    Used(handle);
    OpenedFile* file = Opened(handle);
    if (file != nullptr && !file->ReadsCounted) file = nullptr;
    if (file != nullptr && file->AtEnd) {
        got = 0;
        return 0;
    }
    for (;;) {
        const ssize_t n = read(handle, buffer.data(), buffer.size());
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            if (file != nullptr) {
                file->BytesRead += got;
                file->AtEnd = got < buffer.size() && file->BytesRead >= file->Size;
            }
            return 0;
        }
        if (errno != EINTR) return LastError();
    }
}

int HostReadAt(HostHandle handle, std::uint64_t offset, std::span<char> buffer, std::size_t& got) {
    Used(handle);
    got = 0;
    while (got < buffer.size()) {
        const ssize_t n = pread(handle, buffer.data() + got, buffer.size() - got,
                                static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int HostWriteAt(HostHandle handle, std::uint64_t offset, std::span<const char> data) {
    Changed(handle);
    while (!data.empty()) {
        const ssize_t n = pwrite(handle, data.data(), data.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (n == 0) return ENOSPC;
        offset += static_cast<std::uint64_t>(n);
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

int HostWrite(HostHandle handle, std::span<const char> data) {
    Changed(handle);
    while (!data.empty()) {
        const ssize_t n = KernelWrite(handle, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        if (n == 0) return ENOSPC;
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

int HostFileSize(HostHandle handle, std::uint64_t& size) {
    if (OpenedFile* file = Opened(handle); file != nullptr && file->SizeFresh) {
        file->SizeFresh = false;
        size = file->Size;
        return 0;
    }
    struct stat info {};
    if (fstat(handle, &info) != 0) return LastError();
    size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

int HostTruncate(HostHandle handle, std::uint64_t size) {
    Changed(handle);
    if (ftruncate(handle, static_cast<off_t>(size)) != 0) return LastError();
    return 0;
}

int HostClose(HostHandle handle) {
    Changed(handle);
    if (OpenedFile* file = Opened(handle); file != nullptr && !file->HostPath.empty()) {
        LastClosed() = {file->HostPath, file->Erasable};
        file->HostPath.clear();
    }
    if (close(handle) != 0 && errno != EINTR) return LastError();
    return 0;
}

int HostSyncData(HostHandle handle) {
    Used(handle);
    if (const int code = KernelSyncData(handle); code != 0) return Fail(code);
    return 0;
}

int HostSyncFile(HostHandle handle) {
    Used(handle);
    if (const int code = KernelSyncFile(handle); code != 0) return Fail(code);
    return 0;
}

int HostSyncDirectory(std::string_view name) {
    ResolvedPath resolved;
    if (const int code = ResolveDirectory(name, resolved); code != 0) return code;
    if (const int code = KernelSyncDirectory(resolved.HostDirectory.c_str()); code != 0) {
        return Fail(code);
    }
    return 0;
}

bool HostIsCharacterDevice(HostHandle handle) {
    struct stat info {};
    return fstat(handle, &info) == 0 && S_ISCHR(info.st_mode);
}

HostHandle HostStandardOutput() {
    return STDOUT_FILENO;
}

int HostRename(std::string_view from, std::string_view to) {
    LastClosed() = {};
    ResolvedPath source;
    std::string sourcePath;
    if (const int code = ResolveExisting(from, source, sourcePath); code != 0) return code;
    ResolvedPath target;
    std::string targetPath;
    if (const int code = ResolveNew(to, target, targetPath); code != 0) return code;
    if (const int code = KernelRenameNoReplace(sourcePath.c_str(), targetPath.c_str()); code != 0) {
        Forget(source.HostDirectory);
        Forget(target.HostDirectory);
        return Fail(code);
    }
    Listing* listing = nullptr;
    if (ListingOf(source.HostDirectory, listing) == 0) DropName(*listing, source.Name);
    if (ListingOf(target.HostDirectory, listing) == 0) AddName(*listing, target.Name);
    return 0;
}

int HostErase(std::string_view name) {
    ResolvedPath resolved;
    std::string hostPath;
    ClosedFile closed;
    std::swap(closed, LastClosed());
    if (const int code = ResolveExisting(name, resolved, hostPath); code != 0) return code;
    if (!closed.Erasable || closed.HostPath != hostPath) {
        struct stat info {};
        if (lstat(hostPath.c_str(), &info) != 0) return LastError();
        if (S_ISDIR(info.st_mode)) return EISDIR;
        if (IsReadOnly(info)) return EACCES;
    }
    if (unlink(hostPath.c_str()) != 0) {
        const int code = LastError();
        Forget(resolved.HostDirectory);
        return code;
    }
    Listing* listing = nullptr;
    if (ListingOf(resolved.HostDirectory, listing) == 0) DropName(*listing, resolved.Name);
    return 0;
}

int HostGetFileTime(HostHandle handle, HostFileTime& time) {
    Used(handle);
    struct stat info {};
    if (fstat(handle, &info) != 0) return LastError();
    time.Seconds = info.st_mtim.tv_sec;
    time.Nanoseconds = info.st_mtim.tv_nsec;
    return 0;
}

int HostSetFileTime(HostHandle handle, const HostFileTime& time) {
    Used(handle);
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time.Seconds);
    times[1].tv_nsec = static_cast<long>(time.Nanoseconds);
    if (futimens(handle, times) != 0) return LastError();
    return 0;
}

HostFileTime HostPackedTime(std::uint32_t packed) {
    const DosTimeParts parts = UnpackDosTime(packed);
    std::tm local{};
    local.tm_year = parts.Year - 1900;
    local.tm_mon = parts.Month - 1;
    local.tm_mday = parts.Day;
    local.tm_hour = parts.Hour;
    local.tm_min = parts.Minute;
    local.tm_sec = parts.Second;
    local.tm_isdst = -1;
    return {static_cast<std::int64_t>(std::mktime(&local)), 0};
}

std::vector<std::string> HostArguments(int argc, char** argv) {
    // The shell has split the command line already.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void HostInstallBreakHandler() {
    KernelInstallBreakHandler();
}

void HostExit(int code) {
    _exit(code);
}
