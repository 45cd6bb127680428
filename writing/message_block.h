// What the converter writes for one message, as text: the header lines of its block, the
// long-subject line and the lines of its index entry. Pure functions, so that what reads a folder
// back can tell whether a block is the one the converter would write.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reading/message_header.h"

inline constexpr std::size_t LinesPerEntry = 6;

// The first character of a block: a blank, "-" (read), "*" (private) or "+" (private, read).
[[nodiscard]] char StatusChar(bool isPrivate, bool isRead);

// The block's first eight lines, each with CR LF: status, conference number and name, board,
// date, time, reply-to, and the count of the lines that follow (the long subject's among them).
[[nodiscard]] std::string BlockHeaderLines(const MessageHeader& header,
                                           std::uint64_t bodyLineCount);

// The long-subject line without its line end: 0xFF, "@SUBJECT:", the subject blank-filled to
// 60 characters, "N".
[[nodiscard]] std::string LongSubjectLine(const MessageHeader& header);

// The six lines of an index entry, without their line ends; offset is the first.
[[nodiscard]] std::array<std::string_view, LinesPerEntry> EntryLines(const MessageHeader& header,
                                                                     std::string_view offset);
