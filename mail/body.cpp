#include "mail/body.h"

BodyCursor StartBody(const MailMessage& message) {
    return {message.BodyBegin, message.BodyEnd, message.BodyLines, false};
}

bool NextBodyPiece(ByteFile& file, BodyCursor& cursor, LinePiece& piece) {
    if (!cursor.InLine) {
        if (cursor.LinesLeft == 0) return false;
        --cursor.LinesLeft;
    }
    if (cursor.At >= cursor.End || !ReadPiece(file, cursor.At, piece)) {
        // A line the range does not hold, or one that ran into the end of the text.
        piece = LinePiece{{}, true};
        cursor.InLine = false;
        return true;
    }
    cursor.InLine = !piece.LineEnds;
    return true;
}
