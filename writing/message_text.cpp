#include "writing/message_text.h"

#include <string>

#include "host/host.h"
#include "runtime/errors.h"
#include "writing/message_block.h"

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

void WriteMessage(TextFile& messageText, TextFile& temp, const MessageHeader& header,
                  std::uint64_t bodyLineCount) {
    // At once: into the buffer that OpenMessageText left empty, so that they go out in the same
    // write as lines written one by one.
    Write(messageText, BlockHeaderLines(header, bodyLineCount));

    // The header lines reach the disk before the body is copied behind them.
    Close(messageText);
    CheckIo();
    OpenAppend(messageText);
    CheckIo();
    Close(temp);
    CheckIo();
    OpenRead(temp);
    CheckIo();

    if (header.HasLongSubject) WriteLine(messageText, LongSubjectLine(header));
    CopyLines(temp, messageText);
}
