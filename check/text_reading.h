// Lines and byte ranges of a folder file, read quickly by the DOS text rules: a CR ends a line and
// takes one LF behind it along, a lone LF is a byte of the line, and a Ctrl-Z ends the text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "mail/byte_file.h"

enum class LineEnd {
    CrLf,
    Cr,
    // The text ends behind the line: the file's end, a Ctrl-Z, or a failed read.
    None,
};

struct TextLine {
    std::uint64_t Begin = 0;
    // The line's bytes, without its end.
    std::uint64_t Length = 0;
    // Where the next line begins.
    std::uint64_t Next = 0;
    LineEnd End = LineEnd::None;
    // The text ends at a Ctrl-Z, at this offset (only when End is None).
    bool AtCtrlZ = false;
    // The line ran on past scanLimit: Length and Next are not known.
    bool TooLong = false;
};

// The line that begins at offset; false when no text remains there. Keeps its first keep bytes
// in text when text is given.
[[nodiscard]] bool NextTextLine(ByteFile& file, std::uint64_t offset, TextLine& line,
                                std::string* text = nullptr, std::size_t keep = 0,
                                std::uint64_t scanLimit = UINT64_MAX);

// Hands the bytes [from, to) of the file to each in pieces, Ctrl-Z and all; false when a read
// fails or the file ends first.
bool ForEachPiece(ByteFile& file, std::uint64_t from, std::uint64_t to,
                  const std::function<void(std::string_view)>& each);

// How many bytes from a and from b are equal, looking at most at length of them.
[[nodiscard]] std::uint64_t CommonLength(ByteFile& a, std::uint64_t aFrom, ByteFile& b,
                                         std::uint64_t bFrom, std::uint64_t length);

// Where opening for appending would cut the file (its end-of-file Ctrl-Z), or its size.
[[nodiscard]] std::uint64_t AppendEnd(ByteFile& file);

// True when the file holds bytes at at.
[[nodiscard]] bool SameBytesAt(ByteFile& file, std::uint64_t at, std::string_view bytes);

// Walks up to count lines from at, starting none at or past stop, as NextTextLine reads them one
// by one but a window at a time; gives how many there were and where the last one ended.
[[nodiscard]] std::uint64_t SkipLines(ByteFile& file, std::uint64_t at, std::uint64_t count,
                                      std::uint64_t stop, std::uint64_t& end);
