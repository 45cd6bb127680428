#include "mail/body.h"

BodyCursor StartBody(const MailMessage& message) {
    return {message.BodyBegin, message.BodyEnd, message.BodyLines, false,
            message.MissingLinesAreEmpty};
}

bool NextBodyPiece(ByteFile& file, BodyCursor& cursor, LinePiece& piece) {
    if (!cursor.InLine) {
        if (cursor.LinesLeft == 0) return false;
        --cursor.LinesLeft;
    }
    if (cursor.At >= cursor.End || !ReadPiece(file, cursor.At, piece)) {
        // A line that ran into the end of the text ends there; one the range does not hold is
        // empty, or there is none.
        const bool endsLine = cursor.InLine || cursor.MissingLinesAreEmpty;
        cursor.InLine = false;
        if (!endsLine) {
            cursor.LinesLeft = 0;
            return false;
        }
        piece = LinePiece{{}, true};
        return true;
    }
    cursor.InLine = !piece.LineEnds;
    return true;
}
