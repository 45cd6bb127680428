// The header lines of a saved message ("Key: value", up to an empty line), read into a
// MessageHeader with each value converted to the form the SPEED files take.
#pragma once

#include <string>
#include <string_view>

#include "reading/message_header.h"
#include "runtime/text_file.h"

// Reads header lines up to and including the empty line that ends them, or to the end of file.
void ParseHeader(TextFile& savedFolder, MessageHeader& header);

// False only for exactly "No".
[[nodiscard]] bool YesNoFlag(std::string_view text);

// "1994-09-14" gives "09-14-94": characters 6-7, 9-10 and 3-4, joined by hyphens.
[[nodiscard]] std::string ConvertDate(std::string_view text);

// "13:45" gives "01:45p": the hour on a 12-hour clock, the minutes, "a" or "p".
[[nodiscard]] std::string ConvertTime(std::string_view text);
