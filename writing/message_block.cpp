/*
 * Turns one message header into text without touching a file. WriteMessage sends the block lines
 * out ahead of the body, while IndexEntrySize and WriteIndexEntry share the entry lines, so
 * measured and written sizes agree.
 */
#include "writing/message_block.h"

#include "runtime/numbers.h"

char StatusChar(bool isPrivate, bool isRead) {
    if (isPrivate) return isRead ? '+' : '*';
    return isRead ? '-' : ' ';
}

std::string BlockHeaderLines(const MessageHeader& header, std::uint64_t bodyLineCount) {
    std::string lines(1, StatusChar(header.Private, header.Read));
    // The colon starts the next line: conference 7 becomes ":7".
    lines += "A\r\n:";
    lines += FormatNumber(header.ConfNumber, 0);
    lines += "\r\n:";
    lines += header.ConfName;
    lines += "\r\n:";
    lines += header.Bbs;
    lines += "\r\n";
    lines += View(header.Date);
    lines += "\r\n";
    lines += View(header.Time);
    lines += "\r\n";
    lines += View(header.ReplyTo);
    lines += "\r\n";
    // With a long subject, 12 body lines are counted as 13.
    lines +=
        FormatNumber(static_cast<std::int64_t>(bodyLineCount + (header.HasLongSubject ? 1 : 0)), 0);
    lines += "\r\n";
    return lines;
}

std::string LongSubjectLine(const MessageHeader& header) {
    std::string line = "\xFF@SUBJECT:";
    line += header.LongSubject;
    // The subject's own length cancels out, so a longer one is cut to LongSubjectLength.
    line.resize(line.size() + LongSubjectLength - header.LongSubject.size(), ' ');
    line += 'N';
    return line;
}

std::array<std::string_view, LinesPerEntry> EntryLines(const MessageHeader& header,
                                                       std::string_view offset) {
    // These views borrow from header and offset, which must outlive the array.
    return {offset,
            std::string_view(header.From),
            std::string_view(header.To),
            View(header.Number),
            std::string_view(header.Subject),
            std::string_view("Y ")};
}
