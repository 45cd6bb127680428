#include "writing/index_file.h"

#include <string>

#include "host/host.h"
#include "runtime/errors.h"
#include "runtime/numbers.h"

namespace {

constexpr std::size_t CountLineLength = 5;

}  // namespace

void OpenIndex(TextFile& index, std::string_view path, std::uint16_t& messageCount) {
    // A read failure must not pass for a missing index.
    CheckIo();
    Assign(index, path, ".idx");
    OpenRead(index);
    if (TakeIo() != 0) {
        OpenWrite(index);
        CheckIo();
        messageCount = 0;
        WriteLine(index, ZeroPad(0, CountLineLength));
        // A failure here stays recorded: the folder then converts nothing and stops at its close.
        Flush(index);
        return;
    }
    std::string line;
    ReadLine(index, line);
    CheckIo();
    const NumberResult count = ReadNumber(line);
    if (line.size() != CountLineLength || count.Code != 0) ReportError(InvalidIndex);
    // An index the count rewrite could not copy byte for byte would lose entries in that copy.
    const bool exact = ReadsBackExactly(index);
    CheckIo();
    if (!exact) ReportError(InvalidIndex);
    messageCount = static_cast<std::uint16_t>(count.Value);
    Close(index);
    CheckIo();
    OpenAppend(index);
    CheckIo();
}

void WriteIndexEntry(TextFile& index, const MessageHeader& header, std::int32_t messageOffset) {
    // One write for the whole entry: an index never holds part of one.
    const std::string offset = FormatNumber(messageOffset, 0);
    std::string entry;
    for (const std::string_view line :
         {std::string_view(offset), std::string_view(header.From), std::string_view(header.To),
          View(header.Number), std::string_view(header.Subject), std::string_view("Y ")}) {
        entry += line;
        entry += "\r\n";
    }
    Write(index, entry);
}

void RewriteIndexCount(TextFile& index, TextFile& temp, std::uint16_t messageCount) {
    OpenRead(index);
    CheckIo();
    OpenWrite(temp);
    CheckIo();
    std::string line;
    ReadLine(index, line);
    WriteLine(temp, ZeroPad(messageCount, CountLineLength));
    CopyLines(index, temp);
    Close(index);
    CheckIo();
    Close(temp);
    CheckIo();
}

void SwapIndex(TextFile& index, TextFile& temp, std::string_view path) {
    Rename(index, FolderFileName(path, ".swp"));
    CheckIo();
    Rename(temp, FolderFileName(path, ".idx"));
    CheckIo();
    Erase(index);
    CheckIo();
}

void CopyTimestamp(TextFile& messageText, TextFile& temp) {
    OpenRead(messageText);
    CheckIo();
    OpenRead(temp);
    CheckIo();
    HostFileTime time;
    if (HostGetFileTime(messageText.Handle, time) != 0) time = HostPackedTime(0);
    // A date that cannot be set costs the user nothing: it is not reported.
    (void)HostSetFileTime(temp.Handle, time);
    Close(messageText);
    CheckIo();
    Close(temp);
    CheckIo();
}
