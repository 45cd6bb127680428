// The rules for one header line of a saved message ("Key: value"): which field each key fills,
// and how each value is converted to the form the SPEED files take. Nothing here reads a file.
#pragma once

#include <string>
#include <string_view>

#include "reading/message_header.h"

// Fills the field that the line's key names; a line with no key in front of a colon, or with a
// key of no field, changes nothing. The value ends at column 60 of the line.
void ApplyHeaderLine(std::string_view line, MessageHeader& header);

// False only for exactly "No".
[[nodiscard]] bool YesNoFlag(std::string_view text);

// "1994-09-14" gives "09-14-94": characters 6-7, 9-10 and 3-4, joined by hyphens.
[[nodiscard]] std::string ConvertDate(std::string_view text);

// "13:45" gives "01:45p": the hour on a 12-hour clock, the minutes, "a" or "p".
[[nodiscard]] std::string ConvertTime(std::string_view text);
