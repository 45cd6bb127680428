// A folder's index file (".idx"): a five-digit count line, then six lines per message that point
// at its block in the message text file.
#pragma once

#include <cstdint>
#include <string_view>

#include "reading/message_header.h"
#include "runtime/text_file.h"

// Opens path + ".idx" for appending, creating it with the count "00000" when it is missing, and
// gives its count. An index whose count line is not five characters forming a number, or that
// a line-by-line copy would not give back exactly, stops the run with error 4.
void OpenIndex(TextFile& index, std::string_view path, std::uint16_t& messageCount);

void WriteIndexEntry(TextFile& index, const MessageHeader& header, std::int32_t messageOffset);

// Copies the closed index into the new ".tmp" behind the new count line; both end closed.
void RewriteIndexCount(TextFile& index, TextFile& temp, std::uint16_t messageCount);

// The copy takes the index's place: old index to ".swp", copy to ".idx", ".swp" erased.
void SwapIndex(TextFile& index, TextFile& temp, std::string_view path);

// Gives the index (now named by temp) the date and time of the message text file.
void CopyTimestamp(TextFile& messageText, TextFile& temp);
