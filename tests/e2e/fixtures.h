// Small saved folders shared by the end-to-end tests, with the bytes they convert to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/support/texts.h"

// One six-line index entry.
inline std::string Entry(std::size_t offset, std::string_view from, std::string_view to,
                         std::string_view number, std::string_view subject) {
    return std::to_string(offset) + "\r\n" + Padded(from, 25) + "\r\n" + Padded(to, 25) + "\r\n" +
           Padded(number, 7) + "\r\n" + Padded(subject, 25) + "\r\nY \r\n";
}

// A saved folder of one message with no preamble; its closing line "Ann" is not copied.
inline const std::string OneMessage =
    "|OLX$SOM|\r\n"
    "From: Ann Example\r\n"
    "To: Bob Sample\r\n"
    "Subject: Short note\r\n"
    "Number: 77\r\n"
    "Date: 1994-09-14,23:59\r\n"
    "\r\n"
    "Just one line.\r\n"
    "Ann\r\n";

inline const std::string OneMessageBlock =
    " A\r\n"
    ":0\r\n"
    ":\r\n"
    ":\r\n"
    "09-14-94\r\n"
    "11:59p\r\n"
    "        \r\n"
    "1\r\n"
    "Just one line.\r\n";

inline std::string OneMessageEntry(std::size_t offset) {
    return Entry(offset, "Ann Example", "Bob Sample", "77", "Short note");
}

// Two messages with no date and one body line each.
inline const std::string TwoShortMessages =
    "|OLX$SOM|\r\n"
    "From: Ann\r\n"
    "Subject: One\r\n"
    "\r\n"
    "first\r\n"
    "x\r\n"
    "|OLX$SOM|\r\n"
    "From: Bob\r\n"
    "Subject: Two\r\n"
    "\r\n"
    "second\r\n"
    "x\r\n";

inline const std::string FirstShortBlock =
    " A\r\n:0\r\n:\r\n:\r\n        \r\n      \r\n        \r\n1\r\nfirst\r\n";
inline const std::string SecondShortBlock =
    " A\r\n:0\r\n:\r\n:\r\n        \r\n      \r\n        \r\n1\r\nsecond\r\n";

// The index entries of the two short messages, their blocks beginning at offset.
inline std::string TwoShortEntries(std::size_t offset) {
    return Entry(offset, "Ann", "", "", "One") +
           Entry(offset + FirstShortBlock.size(), "Bob", "", "", "Two");
}
