// The operating-system services the converter relies on, in the form DOS gave them.
// Only host/ talks to the operating system; everything above it sees these records and
// functions alone. Every function that can fail gives 0 on success and a non-zero host
// code on failure; none prints, exits (but HostExit) or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using HostHandle = int;
inline constexpr HostHandle NoHandle = -1;

// One directory entry as a search gives it: its 8.3 name upper-cased, and its size.
struct HostEntry {
    std::string Name;
    std::uint32_t Size = 0;
};

// A search's own state: the entries that matched when it started, and the next to give.
struct HostSearch {
    std::vector<HostEntry> Matches;
    std::size_t Next = 0;
};

// A file's time of last change, at the host's full resolution.
struct HostFileTime {
    std::int64_t Seconds = 0;
    std::int64_t Nanoseconds = 0;
};

enum class HostAccess { Read, ReadWrite };

// Search masks.
inline constexpr std::uint8_t OrdinaryFiles = 0x20;
inline constexpr std::uint8_t EveryEntry = 0x3F;

// The current drive's letter.
[[nodiscard]] char HostCurrentDrive();

// The current directory of a drive, from its root, without a leading "\"; empty at the root.
[[nodiscard]] int HostCurrentDirectory(char drive, std::string& directory);

// Starts a search for a pattern (drive, directory, name with "*" and "?") and gives its first
// entry. Fails when nothing matches.
[[nodiscard]] int HostFindFirst(std::string_view pattern, std::uint8_t mask, HostSearch& search,
                                HostEntry& entry);
// The search's next entry; fails when there is none.
[[nodiscard]] int HostFindNext(HostSearch& search, HostEntry& entry);

// Opens an existing regular file.
[[nodiscard]] int HostOpen(std::string_view name, HostAccess access, HostHandle& handle);
// Creates a new, empty file for reading and writing; fails when the name exists already.
[[nodiscard]] int HostCreate(std::string_view name, HostHandle& handle);

// Reads from the handle's position on; got is 0 at the end of the file.
[[nodiscard]] int HostRead(HostHandle handle, std::span<char> buffer, std::size_t& got);
// Reads at an offset without moving the handle's position.
[[nodiscard]] int HostReadAt(HostHandle handle, std::uint64_t offset, std::span<char> buffer,
                             std::size_t& got);
// Writes all of data at an offset of a disk file.
[[nodiscard]] int HostWriteAt(HostHandle handle, std::uint64_t offset, std::span<const char> data);
// Writes all of data at the handle's position (for standard output, which may be a pipe).
[[nodiscard]] int HostWrite(HostHandle handle, std::span<const char> data);
[[nodiscard]] int HostFileSize(HostHandle handle, std::uint64_t& size);
// Cuts the file at size.
[[nodiscard]] int HostTruncate(HostHandle handle, std::uint64_t size);
[[nodiscard]] int HostClose(HostHandle handle);
// Puts what was written to the file on the disk, so that it outlives a power cut; the file's
// date need not go with it.
[[nodiscard]] int HostSyncData(HostHandle handle);
// Puts the file on the disk with its date and time of last change.
[[nodiscard]] int HostSyncFile(HostHandle handle);
// Puts the directory that holds name on the disk: the names created, renamed and erased in it.
// A file system that cannot do that for a directory is no failure.
[[nodiscard]] int HostSyncDirectory(std::string_view name);
// True for a terminal or another character device, false for a disk file or a pipe.
[[nodiscard]] bool HostIsCharacterDevice(HostHandle handle);
[[nodiscard]] HostHandle HostStandardOutput();

// Renames a file; fails when the new name exists or the old one does not.
[[nodiscard]] int HostRename(std::string_view from, std::string_view to);
[[nodiscard]] int HostErase(std::string_view name);

[[nodiscard]] int HostGetFileTime(HostHandle handle, HostFileTime& time);
[[nodiscard]] int HostSetFileTime(HostHandle handle, const HostFileTime& time);
// The time that a packed DOS date and time stands for, in local time (0 is 1980-01-01 00:00:00).
[[nodiscard]] HostFileTime HostPackedTime(std::uint32_t packed);

// The program's arguments: as the host hands them over already split, or its command tail cut
// as DOS cut it (at blanks, tabs and every byte up to 0x20; quotes mean nothing).
[[nodiscard]] std::vector<std::string> HostArguments(int argc, char** argv);

// A keyboard break ends the process at once with exit code 255, writing nothing more.
void HostInstallBreakHandler();
[[noreturn]] void HostExit(int code);
