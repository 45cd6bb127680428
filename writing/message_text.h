// A folder's message text file (".cnf"): one block per message, found by its byte offset.
#pragma once

#include <cstdint>
#include <string_view>

#include "reading/message_header.h"
#include "runtime/text_file.h"

// The size of the directory entry of that name, any kind of entry, or -1 when none is found.
[[nodiscard]] std::int32_t FileSizeOrMinusOne(std::string_view name);

// Opens path + ".cnf" at its end, creating it when it is missing; messageOffset is where the
// next block begins.
void OpenMessageText(TextFile& messageText, std::string_view path, std::int32_t& messageOffset);

// Writes one block: eight header lines, the long subject when there is one, and the body staged
// in temp. Leaves messageText open for appending and temp open for reading at its end.
void WriteMessage(TextFile& messageText, TextFile& temp, const MessageHeader& header,
                  std::uint64_t bodyLineCount);
