#include "writing/message_text.h"

#include <string>

#include "host/host.h"
#include "runtime/errors.h"

std::int32_t FileSizeOrMinusOne(std::string_view name) {
    HostSearch search;
    HostEntry entry;
    if (HostFindFirst(name, EveryEntry, search, entry) != 0) return -1;
    return static_cast<std::int32_t>(entry.Size);
}

void OpenMessageText(TextFile& messageText, std::string_view path, std::int32_t& messageOffset) {
    Assign(messageText, path, ".cnf");
    const std::int32_t size = FileSizeOrMinusOne(messageText.Name);
    if (size == -1) {
        OpenWrite(messageText);
        CheckIo();
        messageOffset = 0;
        return;
    }
    OpenAppend(messageText);
    CheckIo();
    // Appending refuses a file too large for a 32-bit offset.
    messageOffset = static_cast<std::int32_t>(WritePosition(messageText));
}

char StatusChar(bool isPrivate, bool isRead) {
    if (isPrivate) return isRead ? '+' : '*';
    return isRead ? '-' : ' ';
}

void WriteMessage(TextFile& messageText, TextFile& temp, const MessageHeader& header,
                  std::uint64_t bodyLineCount) {
    std::string line(1, StatusChar(header.Private, header.Read));
    line += 'A';
    WriteLine(messageText, line);
    Write(messageText, ":");
    WriteNumber(messageText, header.ConfNumber, 0);
    WriteLine(messageText, "");
    Write(messageText, ":");
    WriteLine(messageText, header.ConfName);
    Write(messageText, ":");
    WriteLine(messageText, header.Bbs);
    WriteLine(messageText, View(header.Date));
    WriteLine(messageText, View(header.Time));
    WriteLine(messageText, View(header.ReplyTo));
    WriteNumber(messageText,
                static_cast<std::int64_t>(bodyLineCount + (header.HasLongSubject ? 1 : 0)), 0);
    WriteLine(messageText, "");

    // The header lines reach the disk before the body is copied behind them.
    Close(messageText);
    CheckIo();
    OpenAppend(messageText);
    CheckIo();
    Close(temp);
    CheckIo();
    OpenRead(temp);
    CheckIo();

    if (header.HasLongSubject) {
        std::string subject = "\xFF@SUBJECT:";
        subject += header.LongSubject;
        subject.resize(subject.size() + LongSubjectLength - header.LongSubject.size(), ' ');
        subject += 'N';
        WriteLine(messageText, subject);
    }
    CopyLines(temp, messageText);
}
