// A folder's index file (".idx"): a five-digit count line, then six lines per message that point
// at its block in the message text file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reading/message_header.h"
#include "runtime/text_file.h"

// Opens path + ".idx" for appending, creating it with the count "00000" when it is missing, and
// gives its count. An index whose count line is not five characters forming a number, or whose
// counted entries a line-by-line copy would not give back exactly, stops the run with error 4.
// Whatever stands behind the counted entries is cut off first.
void OpenIndex(TextFile& index, std::string_view path, std::uint16_t& messageCount);

// The bytes of the entry that WriteIndexEntry writes.
[[nodiscard]] std::size_t IndexEntrySize(const MessageHeader& header, std::int32_t messageOffset);

void WriteIndexEntry(TextFile& index, const MessageHeader& header, std::int32_t messageOffset);

// Copies the closed index into the new ".tmp" behind the new count line, and puts the copy on
// the disk; both end closed.
void RewriteIndexCount(TextFile& index, TextFile& temp, std::uint16_t messageCount);

// The copy takes the index's place: old index to ".swp", copy to ".idx", both names on the disk,
// ".swp" erased.
void SwapIndex(TextFile& index, TextFile& temp, std::string_view path);

// Gives the index (now named by temp) the date and time of the message text file, and puts it on
// the disk with them.
void CopyTimestamp(TextFile& messageText, TextFile& temp);
