// DOS text files, one line at a time: lines end in CR LF, Ctrl-Z ends a file, a line holds at
// most 255 characters. A failing operation records its code in the run's one recorded I/O
// result; while a failure is recorded, reads give nothing and writes are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "runtime/text_rules.h"

// Longest file name a handle can be bound to.
inline constexpr std::size_t MaxFileNameLength = 79;

enum class FileMode { Closed, Reading, Writing };

struct TextFile {
    std::string Name;
    HostHandle Handle = NoHandle;
    FileMode Mode = FileMode::Closed;
    // Standard output: host line ends, and never part of the recorded result.
    bool Console = false;
    // A terminal or another device: every write is pushed out at once.
    bool Device = false;
    // Writing: the file offset of Buffer's first byte.
    std::uint64_t Position = 0;
    std::vector<char> Buffer;
    // Reading: the unread bytes are Buffer[Begin, End). Writing: Buffer[0, End) is pending.
    std::size_t Begin = 0;
    std::size_t End = 0;
    // Reading: Buffer[0, PlainEnd) holds no Ctrl-Z; PlainEnd is the first one's place, or End.
    std::size_t PlainEnd = 0;
    bool HostAtEnd = false;

    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    // Releases the handle without writing what is still buffered.
    ~TextFile();
};

// The recorded I/O result.
void RecordIo(int code);
// Gives the recorded code and clears it.
[[nodiscard]] int TakeIo();
[[nodiscard]] bool IoFailed();

void Assign(TextFile& file, std::string_view name);
// Binds the handle to a folder's file: the path without extension, and the extension.
void Assign(TextFile& file, std::string_view path, std::string_view extension);
// A folder's file name: the path without extension, and the extension.
[[nodiscard]] std::string FolderFileName(std::string_view path, std::string_view extension);
// An existing file, read-only.
void OpenRead(TextFile& file);
// A new file; an existing one is never replaced: the create fails.
void OpenWrite(TextFile& file);
// An existing file, written at its end, or where a trailing end-of-file Ctrl-Z stood.
void OpenAppend(TextFile& file);
// An existing file opened for reading and writing and left as it is: tells whether it is there.
void OpenUpdate(TextFile& file);
// Writes out what is buffered and releases the file, also when that write fails.
void Close(TextFile& file);
void Flush(TextFile& file);
// Writes out what is buffered and puts the open file's bytes on the disk, so that they outlive a
// power cut; its date need not go with them.
void SyncData(TextFile& file);
// The same, with the file's date and time of last change.
void SyncFile(TextFile& file);
// Puts the directory that holds the file's name on the disk: the names made, renamed and erased
// in it.
void SyncDirectory(const TextFile& file);
// Cuts the closed file at size.
void CutAt(TextFile& file, std::uint64_t size);
void Erase(TextFile& file);
// On success the handle names the file by its new name.
void Rename(TextFile& file, std::string_view newName);

// The next line's first 255 characters; the rest of the line and its line end are skipped. A
// Ctrl-Z is never consumed.
void ReadLine(TextFile& file, std::string& line);
// True when nothing but a Ctrl-Z or nothing at all is left, or while a failure is recorded.
[[nodiscard]] bool AtEnd(TextFile& file);

void Write(TextFile& file, std::string_view text);
void WriteLine(TextFile& file, std::string_view text);
void WriteNumber(TextFile& file, std::int64_t value, int width);

// True when writing size more bytes pushes what is buffered out to the file first.
[[nodiscard]] bool PushesOut(const TextFile& file, std::size_t size);

// Copies every line from the read position of from to its end into to, exactly as ReadLine and
// WriteLine would one line at a time: the same bytes, in the same writes.
void CopyLines(TextFile& from, TextFile& to);

// A copy with one line of look-ahead, for as long as it needs no further read: while the line
// after held stands whole in from's buffer, is not stop and is not the file's last, writes held to
// to and takes that line as held, as ReadLine of the next line and WriteLine of held would. Gives
// the number of lines written.
[[nodiscard]] std::uint64_t CopyHeldLines(TextFile& from, TextFile& to, std::string& held,
                                          std::string_view stop);

// The offset at which the next byte written will stand.
[[nodiscard]] std::uint64_t WritePosition(const TextFile& file);

// True when copying the open file line by line gives back exactly its bytes, up to the cut
// that appending makes: every line is at most 255 characters, holds no CR or Ctrl-Z, and ends
// in CR LF.
[[nodiscard]] bool ReadsBackExactly(TextFile& file);

// Every line of a file, however many it has.
inline constexpr std::uint64_t AllLines = std::numeric_limits<std::uint64_t>::max();
// A file that holds nothing behind the lines asked for.
inline constexpr std::uint64_t NothingToCut = std::numeric_limits<std::uint64_t>::max();

// ReadsBackExactly for the first lines lines of the file only (the whole file when it has
// fewer). cutAt is the offset right behind those lines when more follows them than the cut that
// appending makes, NothingToCut otherwise; what follows them is not looked at.
[[nodiscard]] bool ReadsBackExactly(TextFile& file, std::uint64_t lines, std::uint64_t& cutAt);

// Standard output, bound at first use.
TextFile& StandardOutput();
