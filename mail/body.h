// A message's body streamed from its folder file a piece at a time, line by line, so that a body
// of any size, or a line of any length, passes through a window of memory.
#pragma once

#include <cstdint>

#include "mail/byte_file.h"
#include "mail/message.h"

struct BodyCursor {
    std::uint64_t At = 0;
    std::uint64_t End = 0;
    // Lines not yet begun.
    std::uint32_t LinesLeft = 0;
    // Inside a line that has given pieces but not ended yet.
    bool InLine = false;
    bool MissingLinesAreEmpty = false;
};

[[nodiscard]] BodyCursor StartBody(const MailMessage& message);

// The next piece of the body; a line ends with the piece whose LineEnds is true. Lines that the
// body counts past the end of its range come as empty lines where the message says so, and
// otherwise end it. False when the body is done.
[[nodiscard]] bool NextBodyPiece(ByteFile& file, BodyCursor& cursor, LinePiece& piece);
