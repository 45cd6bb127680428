/*
 * Reads a message index and its separate text back through one SpeedFolder that holds both files
 * and the place reached in the index. OpenSpeedFolder has to run first, since it moves that place
 * behind the count line. Each ReadSpeedEntry call then takes the next entry in order, and
 * ReadSpeedBlock jumps to the text offset in the entry's first line to fill a message. The body is
 * left as a range whose end is provisional until MeasureSpeedBody walks its lines.
 */
#include "mail/speed_folder.h"

#include "mail/dates.h"
#include "runtime/numbers.h"

namespace {

constexpr std::size_t CountLineLength = 5;
constexpr std::size_t LongSubjectField = 60;

// Drops trailing blanks only, so "SMITH   " gives "SMITH" and a field of blanks gives an empty
// view. The result points into the caller's text and lives no longer than it.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A whole number in decimal, as the converter writes offsets and line counts.
bool ReadCount(std::string_view text, std::int64_t& value) {
    const NumberResult number = ReadNumber(text);
    // Negative numbers are refused because the callers cast the value to an unsigned type, where
    // -1 would become a huge offset or count.
    if (number.Code != 0 || number.Value < 0) return false;
    value = number.Value;
    return true;
}

}  // namespace

int OpenSpeedFolder(std::string_view indexPath, std::string_view textPath, SpeedFolder& folder) {
    folder = SpeedFolder{};
    folder.IndexPath = indexPath;
    folder.TextPath = textPath;
    PathInfo info;
    if (const int code = HostPathInfo(textPath, info); code != 0) return code;
    // No message text yet: what the converter leaves of a saved folder without messages.
    folder.Text.Path = textPath;
    folder.TextMissing = info.Kind == PathKind::Missing;
    // The text is opened before the index is looked at, so a folder with text but no index still
    // has its Text ready when the function returns early.
    if (!folder.TextMissing) {
        if (const int code = OpenByteFile(textPath, folder.Text); code != 0) return code;
    }
    if (const int code = HostPathInfo(indexPath, info); code != 0) return code;
    if (info.Kind == PathKind::Missing) {
        folder.IndexMissing = true;
        return 0;
    }
    if (const int code = OpenByteFile(indexPath, folder.Index); code != 0) return code;
    folder.IndexMissing = folder.Index.Size == 0;
    if (folder.IndexMissing) return 0;
    LineSpan line;
    if (ReadLineAt(folder.Index, 0, line, &folder.CountLine, MaxTextLength)) folder.At = line.Next;
    const NumberResult count = ReadNumber(folder.CountLine);
    // Both tests are needed: "12" is a number but too short, and "12 AB" has the length but must
    // also pass as a number. "00012" passes and gives 12.
    folder.CountReadable = folder.CountLine.size() == CountLineLength && count.Code == 0;
    folder.Count = folder.CountReadable ? static_cast<std::uint16_t>(count.Value) : 0;
    return folder.Index.Error;
}

// Returns true even when the index ends or a line is too long partway through the entry; LinesRead
// and LineTooLong tell the caller. The entry object is meant to be reused, so its texts are
// cleared first and lines not kept stay empty.
bool ReadSpeedEntry(SpeedFolder& folder, SpeedEntry& entry, std::size_t keepLines) {
    if (folder.IndexMissing || TextEndsAt(folder.Index, folder.At)) return false;
    entry.Number = ++folder.EntriesRead;
    entry.At = folder.At;
    entry.LinesRead = 0;
    entry.LineTooLong = false;
    for (std::string& text : entry.Lines) text.clear();
    LineSpan line;
    while (entry.LinesRead < IndexEntryLines &&
           ReadLineAt(folder.Index, folder.At, line,
                      entry.LinesRead < keepLines ? &entry.Lines[entry.LinesRead] : nullptr,
                      MaxTextLength, MaxFieldScan)) {
        if (line.TooLong) {
            // Nothing behind a line that long is read as an entry.
            entry.LineTooLong = true;
            // Moving to the end of the file makes the next call find no further entry, as there is
            // no telling where one would begin.
            folder.At = folder.Index.Size;
            break;
        }
        folder.At = line.Next;
        ++entry.LinesRead;
    }
    return true;
}

// Checks run from cheap to costly: the entry must be complete, its offset a number inside the
// text, and the eight lines found there must look like a block header. The message is already
// partly filled when a later check fails, so use it only after true.
bool ReadSpeedBlock(SpeedFolder& folder, const SpeedEntry& entry, MailMessage& message,
                    std::string& problem) {
    ClearMessage(message);
    message.File = folder.TextPath;
    message.Entry = entry.Number;
    if (entry.LinesRead < IndexEntryLines || entry.LineTooLong) {
        problem = "the index ends inside this entry";
        return false;
    }
    std::int64_t offset = 0;
    if (!ReadCount(entry.Lines[0], offset)) {
        problem = "the offset is not a number";
        return false;
    }
    message.Offset = static_cast<std::uint64_t>(offset);
    if (message.Offset >= folder.Text.Size) {
        problem = "the offset lies past the end of the message text";
        return false;
    }
    message.From = TrimBlanks(entry.Lines[1]);
    message.To = TrimBlanks(entry.Lines[2]);
    message.Number = TrimBlanks(entry.Lines[3]);
    message.Subject = TrimBlanks(entry.Lines[4]);

    std::array<std::string, BlockHeaderLines>& lines = folder.BlockLines;
    std::uint64_t at = message.Offset;
    LineSpan line;
    for (std::string& text : lines) {
        if (!ReadLineAt(folder.Text, at, line, &text, MaxTextLength, MaxFieldScan) ||
            line.TooLong) {
            problem = "the offset does not begin a block: the text ends inside its header";
            return false;
        }
        at = line.Next;
    }
    std::int64_t lineCount = 0;
    // The header's shape guards against an offset into the middle of some text: a status line of
    // exactly two characters, three lines that begin with a colon, and a line count that fits
    // BodyLines.
    if (lines[0].size() != 2 || lines[1].empty() || lines[1][0] != ':' || lines[2].empty() ||
        lines[2][0] != ':' || lines[3].empty() || lines[3][0] != ':' ||
        !ReadCount(lines[7], lineCount) || lineCount > UINT32_MAX) {
        problem = "the offset does not begin a block";
        return false;
    }
    // One character carries two flags: '-' is read, '*' is private, '+' is both, and any other
    // character is neither.
    const char status = lines[0][0];
    message.Read = status == '-' || status == '+';
    message.Private = status == '*' || status == '+';
    // Views, so that the message's texts keep their storage.
    message.ConferenceNumber =
        static_cast<std::uint16_t>(ReadNumber(std::string_view(lines[1]).substr(1)).Value);
    message.ConferenceName = std::string_view(lines[2]).substr(1);
    message.Board = std::string_view(lines[3]).substr(1);
    message.DateText = TrimBlanks(lines[4]);
    message.TimeText = TrimBlanks(lines[5]);
    message.HasDate = ReadSpeedDate(lines[4], message.Date);
    message.HasTime = ReadSpeedTime(lines[5], message.Time);
    message.ReplyTo = TrimBlanks(lines[6]);
    message.BodyLines = static_cast<std::uint32_t>(lineCount);
    if (lineCount > 0) {
        // The slot of the status line is reused here, which works because its character was
        // already copied into status above.
        std::string& first = folder.BlockLines[0];
        if (ReadLineAt(folder.Text, at, line, &first, MaxTextLength, MaxFieldScan) &&
            !line.TooLong && first.starts_with(LongSubjectMark)) {
            // The mark takes 10 bytes and at most 60 characters behind it are kept, so a line of
            // 30 bytes gives a subject of up to 20. It replaces the subject from the index.
            message.Subject = TrimBlanks(
                std::string_view(first).substr(LongSubjectMark.size(), LongSubjectField));
            at = line.Next;
            // The subject line is included in the block's line count. With a count of 8, the body
            // begins one line later and has 7 lines; without this step the walk would run one line
            // into what follows.
            --message.BodyLines;
        }
    }
    message.BodyBegin = at;
    // Only an upper limit for now: the end of the whole text, until the body is measured or
    // bounded by the next block.
    message.BodyEnd = folder.Text.Size;
    return true;
}

std::uint32_t MeasureSpeedBody(SpeedFolder& folder, MailMessage& message, std::uint64_t stopAt) {
    std::uint64_t at = message.BodyBegin;
    std::uint32_t found = 0;
    LineSpan line;
    // Nothing of the lines is kept, only their ends, so a long body costs no memory here. A result
    // below BodyLines tells the caller that the body came up short.
    while (found < message.BodyLines && at < stopAt &&
           ReadLineAt(folder.Text, at, line, nullptr, 0)) {
        at = line.Next;
        ++found;
    }
    message.BodyEnd = at;
    return found;
}
