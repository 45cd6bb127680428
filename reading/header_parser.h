// The header lines of a saved message ("Key: value", up to an empty line), read into a
// MessageHeader with each value converted to the form the SPEED files take.
#pragma once

#include <string>
#include <string_view>

#include "reading/header_lines.h"
#include "reading/message_header.h"
#include "runtime/text_file.h"

// Reads header lines up to and including the empty line that ends them, or to the end of file.
void ParseHeader(TextFile& savedFolder, MessageHeader& header);
