// A file an export writes, with a buffer in front of it. Text is given with LF line ends; the
// file gets them as its format wants (CR LF for .eml), and, in an mbox, every line that begins
// with any number of ">" and then "From " gets one more ">" (mboxrd), so that no line of a
// message can be taken for the line that begins the next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/today.h"

struct OutputFile {
    std::string Path;
    PathFile File;
    std::string Buffer;
    bool Crlf = false;
    bool QuoteFrom = false;
    // The first failure: its code.
    int Error = 0;
    // mboxrd: at the start of a line, the ">" seen so far and how much of "From " followed.
    bool AtLineStart = true;
    std::uint64_t Quotes = 0;
    std::size_t FromMatched = 0;
};

// Creates the file anew (PathExists when the name is taken).
[[nodiscard]] int CreateOutput(OutputFile& out, std::string_view path, bool crlf, bool quoteFrom);

// Message text: lines quoted and line ends converted as the file wants.
void Put(OutputFile& out, std::string_view text);
// A line of message text that holds no LF, and its line end.
void PutLine(OutputFile& out, std::string_view line);
// The same for a line given with the CR LF that ends it.
void PutCrLfLine(OutputFile& out, std::string_view lineAndEnd);
// A line of the file's own, as it is (the line that begins a message in an mbox).
void PutRaw(OutputFile& out, std::string_view text);

// Writes out what is buffered; gives the first failure.
[[nodiscard]] int Drain(OutputFile& out);
// Drains, puts the file on the disk (when sync), optionally gives it a time, and closes it.
[[nodiscard]] int CloseOutput(OutputFile& out, bool sync, bool hasTime, std::int64_t seconds);
