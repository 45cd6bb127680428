// The services of today's machines that refolder-mail needs: files by their host paths,
// directories, standard error, the arguments in UTF-8 and a console that shows UTF-8. The
// converter never uses them: its own services keep DOS's names and rules (host.h).
//
// Paths are the host's own, in UTF-8. Every function that can fail gives 0 on success or a
// non-zero code that HostPathErrorText explains; none prints, exits or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Codes of our own beside the host's: a path that names something other than a regular file
// (a directory, a FIFO, a device), and a name that is there already.
inline constexpr int PathNotRegular = -2;
inline constexpr int PathExists = -3;

// An open file. Released when it goes out of scope; HostClosePath releases it and tells whether
// what was written reached the file.
struct PathFile {
    std::intptr_t Handle = -1;
    // Writing: where the next byte goes.
    std::uint64_t Position = 0;

    PathFile() = default;
    PathFile(const PathFile&) = delete;
    PathFile& operator=(const PathFile&) = delete;
    PathFile(PathFile&& other) noexcept : Handle(other.Handle), Position(other.Position) {
        other.Handle = -1;
    }
    PathFile& operator=(PathFile&& other) noexcept;
    ~PathFile();
    [[nodiscard]] bool IsOpen() const { return Handle != -1; }
};

enum class PathKind { Missing, File, Directory, Other };

struct PathInfo {
    PathKind Kind = PathKind::Missing;
    std::uint64_t Size = 0;
    // Nobody may write to it.
    bool ReadOnly = false;
    // Time of last change, seconds since 1970-01-01 00:00 UTC and the nanoseconds within.
    std::int64_t Seconds = 0;
    std::int64_t Nanoseconds = 0;
};

// What a code means, in a few words ("No such file or directory").
[[nodiscard]] std::string HostPathErrorText(int code);

// What stands at path, following links. A path where nothing stands is Missing, not a failure.
[[nodiscard]] int HostPathInfo(std::string_view path, PathInfo& info);

// The names in a directory as the host spells them, without "." and "..", in no set order.
[[nodiscard]] int HostListDirectory(std::string_view path, std::vector<std::string>& names);

// Creates a directory; PathExists when something stands at the name already.
[[nodiscard]] int HostMakeDirectory(std::string_view path);

// Opens a regular file for reading. Anything else is refused with PathNotRegular, without
// waiting on it (a FIFO with no writer, a terminal).
[[nodiscard]] int HostOpenPath(std::string_view path, PathFile& file);
// Reads at an offset; got is less than the buffer only at the end of the file.
[[nodiscard]] int HostReadPath(const PathFile& file, std::uint64_t offset, std::span<char> buffer,
                               std::size_t& got);
[[nodiscard]] int HostPathSize(const PathFile& file, std::uint64_t& size);

// Creates a new file for writing; PathExists when the name is taken.
[[nodiscard]] int HostCreatePath(std::string_view path, PathFile& file);
// Writes all of data at the file's position and moves it on.
[[nodiscard]] int HostWritePath(PathFile& file, std::span<const char> data);
// Puts what was written on the disk.
[[nodiscard]] int HostSyncPath(const PathFile& file);
// Gives the open file a time of last change (seconds since 1970-01-01 00:00 UTC).
[[nodiscard]] int HostSetPathTime(const PathFile& file, std::int64_t seconds);
[[nodiscard]] int HostClosePath(PathFile& file);

// Renames from to to, replacing what stands at to.
[[nodiscard]] int HostReplacePath(std::string_view from, std::string_view to);
// Erases a file.
[[nodiscard]] int HostRemovePath(std::string_view path);
// Puts a directory's entries on the disk: the names made, renamed and erased in it.
[[nodiscard]] int HostSyncDirectoryPath(std::string_view path);

// The program's arguments in UTF-8, without the program's name. Where the shell leaves wildcards
// to the program (cmd.exe), a last path component with "*" or "?" is expanded here, in byte order
// of the names; one that matches nothing stays as it was.
[[nodiscard]] std::vector<std::string> HostToolArguments(int argc, char** argv);

// True when standard output is a terminal (a console window).
[[nodiscard]] bool HostOutputIsTerminal();
// Writes UTF-8 text with LF line ends to standard output or standard error, as the host's
// console shows it: a console window gets its own wide characters, a pipe or a file the bytes
// as they are, the same on every host.
[[nodiscard]] int HostWriteOutputText(std::string_view text);
void HostWriteErrorText(std::string_view text);
// Writes bytes to standard output exactly as they are.
[[nodiscard]] int HostWriteOutputBytes(std::span<const char> bytes);

// The path made absolute with every link resolved: for a directory, the working directory a
// program run in it sees.
[[nodiscard]] int HostFullPath(std::string_view path, std::string& full);

// The characters that separate a path's directories: "/" here, "\" and "/" on Windows.
[[nodiscard]] std::string_view HostPathSeparators();

// True when a file's name may hold a colon, as a Maildir's names do; on Windows a colon names a
// stream of the file instead.
[[nodiscard]] bool HostNamesMayHoldColon();

// Every host's file is released the same way: through HostClosePath.
inline PathFile& PathFile::operator=(PathFile&& other) noexcept {
    if (this != &other) {
        if (IsOpen()) (void)HostClosePath(*this);
        Handle = other.Handle;
        Position = other.Position;
        other.Handle = -1;
    }
    return *this;
}

inline PathFile::~PathFile() {
    if (IsOpen()) (void)HostClosePath(*this);
}
