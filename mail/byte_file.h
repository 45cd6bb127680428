// A folder file read from its host path a window at a time, by the DOS text rules the folders
// are written in: a CR ends a line and one LF right behind it goes with it, a lone LF is a byte
// of the line, and the first Ctrl-Z ends the text. Memory stays one window whatever the size of
// the file or of a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/today.h"

inline constexpr char CarriageReturnByte = '\r';
inline constexpr char LineFeedByte = '\n';
inline constexpr char CtrlZByte = '\x1A';

struct ByteFile {
    std::string Path;
    PathFile File;
    std::uint64_t Size = 0;
    // The bytes [WindowStart, WindowStart + Window.size()) of the file.
    std::vector<char> Window;
    std::uint64_t WindowStart = 0;
    // The first failed read: its code and where it was.
    int Error = 0;
    std::uint64_t ErrorOffset = 0;
};

// Opens a regular file; on failure file.Error holds the code.
[[nodiscard]] int OpenByteFile(std::string_view path, ByteFile& file);

// The byte at offset, or -1 past the end or after a failed read.
[[nodiscard]] int ByteAt(ByteFile& file, std::uint64_t offset);

// True when no text remains at offset: the end of the file, a Ctrl-Z, or a failed read.
[[nodiscard]] bool TextEndsAt(ByteFile& file, std::uint64_t offset);

// One line by the DOS rules.
struct LineSpan {
    std::uint64_t Begin = 0;
    // The line's bytes, without its end.
    std::uint64_t Length = 0;
    // Where the next line begins.
    std::uint64_t Next = 0;
    // The line ran on past the bound it was read with; Length and Next are then unknown.
    bool TooLong = false;
};

// Reads the line that begins at offset, keeping at most keep of its bytes in text (when text is
// given), and scanning at most scanLimit bytes of it. False when no text remains at offset.
[[nodiscard]] bool ReadLineAt(ByteFile& file, std::uint64_t offset, LineSpan& line,
                              std::string* text, std::size_t keep,
                              std::uint64_t scanLimit = UINT64_MAX);

// A piece of a line's bytes as they stand in the window, valid until the next read.
struct LinePiece {
    std::string_view Bytes;
    // The line ends with this piece.
    bool LineEnds = false;
};

// The next piece of the line at offset (which may be inside a line), moving offset on past the
// piece and, when the line ends, past its line end. False when no text remains at offset. A line
// that runs into a Ctrl-Z may end with a piece whose LineEnds is false: the next call then gives
// false.
[[nodiscard]] bool ReadPiece(ByteFile& file, std::uint64_t& offset, LinePiece& piece);
