// Reads a folder's ".idx" and ".cnf" the way a mail reader would and tells whether they agree:
// every index entry must point at a whole message block of the text file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct IndexEntry {
    std::int64_t Offset = 0;
    // The six lines of the entry, each with its CR LF.
    std::string Text;
};

struct IndexView {
    std::uint32_t Count = 0;
    std::vector<IndexEntry> Entries;
};

// Splits an index into its count line and six-line entries. Gives an empty text when the index
// is well formed, else what is wrong with it.
[[nodiscard]] std::string ParseIndex(std::string_view bytes, IndexView& index);

// The message block that begins at offset: eight header lines, then as many lines as line 8
// says. Gives an empty text and the block's bytes when it is whole, else what is wrong.
[[nodiscard]] std::string BlockAt(std::string_view text, std::int64_t offset, std::string& block);

// True when a message block begins at offset, or the text ends there (a final Ctrl-Z counts as
// the end).
[[nodiscard]] bool BlockOrEndAt(std::string_view text, std::size_t offset);

// Checks that every entry of the index points at a whole block of the text file, and that the
// block ends where another block or the file ends. Gives an empty text when they agree.
[[nodiscard]] std::string CheckFolder(std::string_view text, const IndexView& index);

// A text file as appending leaves it before the new text: cut at an end-of-file Ctrl-Z among
// its last 128 bytes that no line end follows.
[[nodiscard]] std::string CutForAppend(const std::string& text);
