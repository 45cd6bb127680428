#include "writing/index_file.h"

#include <array>
#include <string>

#include "host/host.h"
#include "runtime/errors.h"
#include "runtime/numbers.h"
#include "writing/message_block.h"

namespace {

constexpr std::size_t CountLineLength = 5;
constexpr std::size_t LineEndLength = 2;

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
    // The count line's own number, not its low 16 bits, says how many entries are kept, so that
    // nothing a count could mean is ever cut.
    const std::uint64_t countedLines =
        count.Value >= 0 ? 1 + LinesPerEntry * static_cast<std::uint64_t>(count.Value) : AllLines;
    // An index the count rewrite could not copy byte for byte would lose entries in that copy.
    std::uint64_t cutAt = NothingToCut;
    const bool exact = ReadsBackExactly(index, countedLines, cutAt);
    CheckIo();
    if (!exact) ReportError(InvalidIndex);
    messageCount = static_cast<std::uint16_t>(count.Value);
    Close(index);
    CheckIo();
    if (cutAt != NothingToCut) {
        // Entries behind the count, whole or in part, are left by a run that stopped before its
        // count rewrite. The reader never shows them, and entries appended behind them would be
        // read out of step; their messages are converted again from the saved folder.
        CutAt(index, cutAt);
        CheckIo();
    }
    OpenAppend(index);
    CheckIo();
}

std::size_t IndexEntrySize(const MessageHeader& header, std::int32_t messageOffset) {
    const std::string offset = FormatNumber(messageOffset, 0);
    std::size_t size = 0;
    for (const std::string_view line : EntryLines(header, offset)) {
        size += line.size() + LineEndLength;
    }
    return size;
}

void WriteIndexEntry(TextFile& index, const MessageHeader& header, std::int32_t messageOffset) {
    // One write for the whole entry: an index never holds part of one.
    const std::string offset = FormatNumber(messageOffset, 0);
    std::string entry;
    for (const std::string_view line : EntryLines(header, offset)) {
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
    // The copy must be on the disk before it takes the old index's place.
    SyncData(temp);
    CheckIo();
    Close(temp);
    CheckIo();
}

void SwapIndex(TextFile& index, TextFile& temp, std::string_view path) {
    Rename(index, FolderFileName(path, ".swp"));
    CheckIo();
    Rename(temp, FolderFileName(path, ".idx"));
    CheckIo();
    // Until both renames are on the disk, the old index under its ".swp" name is the one the
    // user can go back to.
    SyncDirectory(temp);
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
    // The folder is finished: its index goes to the disk with the date it was just given.
    SyncFile(temp);
    CheckIo();
    Close(messageText);
    CheckIo();
    Close(temp);
    CheckIo();
}
