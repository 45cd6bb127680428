#include "mail/olx_folder.h"

#include <algorithm>

#include "mail/dates.h"
#include "reading/header_lines.h"
#include "reading/saved_folder.h"
#include "runtime/numbers.h"

namespace {

// Room enough to tell a separator from any other line.
constexpr std::size_t SeparatorKeep = 16;
// Longest line the converter reads.
constexpr std::uint64_t ConvertedLineLength = 255;
constexpr std::uint64_t LineEndLength = 2;

bool IsSeparator(const LineSpan& line, const std::string& text) {
    return line.Length == Separator.size() && text == Separator;
}

// The fields of the model from one header line, as the converter takes each key, but whole.
void ApplyHeader(const HeaderLine& line, MailMessage& message) {
    const std::string_view key = line.Key;
    const std::string_view value = line.Value;
    if (key == "BBS") {
        message.Board = value;
    } else if (key == "Conference") {
        const std::size_t comma = value.find(',');
        const std::string_view before =
            comma == std::string_view::npos ? "" : value.substr(0, comma);
        message.ConferenceNumber = static_cast<std::uint16_t>(ReadNumber(before).Value);
        message.ConferenceName = comma == std::string_view::npos ? value : value.substr(comma + 1);
    } else if (key == "Number") {
        message.Number = value;
    } else if (key == "Reply-to") {
        message.ReplyTo = value;
    } else if (key == "Private") {
        message.Private = YesNoFlag(value);
    } else if (key == "Receipt") {
        message.Receipt = YesNoFlag(value);
    } else if (key == "Date") {
        const std::size_t comma = value.find(',');
        message.DateText = comma == std::string_view::npos ? "" : value.substr(0, comma);
        message.TimeText = comma == std::string_view::npos ? value : value.substr(comma + 1);
        message.HasDate = ReadOlxDate(message.DateText, message.Date);
        message.HasTime = ReadOlxTime(message.TimeText, message.Time);
    } else if (key == "From") {
        message.From = value;
    } else if (key == "To") {
        message.To = value;
    } else if (key == "Subject") {
        message.Subject = value;
    } else if (key == "Flags") {
        message.Read = value.substr(0, 4) == "Read";
    }
}

// A header line by the converter's rule: a colon after at least one character of key, and the
// value from the second character behind the colon.
void KeepHeaderLine(std::string_view line, MailMessage& message, std::size_t& kept) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return;
    if (kept + line.size() > MaxHeaderBytesKept) {
        message.HeaderCut = true;
        return;
    }
    kept += line.size();
    HeaderLine header;
    header.Key = line.substr(0, colon);
    header.Value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
    ApplyHeader(header, message);
    message.HeaderLines.push_back(std::move(header));
}

}  // namespace

int OpenOlxFolder(std::string_view path, OlxFolder& folder) {
    folder = OlxFolder{};
    if (const int code = OpenByteFile(path, folder.File); code != 0) return code;
    // At least one line is read, as the converter does, up to and including the first separator.
    std::uint64_t at = 0;
    LineSpan line;
    std::string text;
    do {
        if (!ReadLineAt(folder.File, at, line, &text, SeparatorKeep)) break;
        at = line.Next;
        if (IsSeparator(line, text)) {
            folder.HasSeparator = true;
            folder.SeparatorAt = line.Begin;
            break;
        }
    } while (!TextEndsAt(folder.File, at));
    folder.At = at;
    return folder.File.Error;
}

bool ReadOlxMessage(OlxFolder& folder, MailMessage& message) {
    ByteFile& file = folder.File;
    if (TextEndsAt(file, folder.At)) return false;
    ClearMessage(message);
    message.File = file.Path;
    message.Offset = folder.SeparatorAt;
    message.Entry = ++folder.MessagesRead;
    message.MissingLinesAreEmpty = true;
    ClearHeader(folder.Converted);
    folder.ConvertedBodyBytes = 0;
    folder.LongBodyLines = 0;
    folder.FirstLongBodyLine = 0;

    // The header: every line up to an empty one or the end of the text.
    std::uint64_t at = folder.At;
    LineSpan line;
    std::string text;
    std::size_t kept = 0;
    do {
        const bool read = ReadLineAt(file, at, line, &text, MaxHeaderLineKept);
        if (read) at = line.Next;
        if (line.Length > MaxHeaderLineKept) message.HeaderCut = true;
        if (IsSeparator(line, text)) message.HeaderRanIntoSeparator = true;
        KeepHeaderLine(text, message, kept);
        ApplyHeaderLine(std::string_view(text).substr(0, ConvertedLineLength), folder.Converted);
        if (!read) break;
    } while (line.Length != 0 && !TextEndsAt(file, at));

    // The body, with one line of look-ahead: the line in front of the next separator closes the
    // message and is not part of it.
    message.BodyBegin = at;
    LineSpan held;
    std::string heldText;
    const bool readHeld = ReadLineAt(file, at, held, &heldText, SeparatorKeep);
    if (readHeld && IsSeparator(held, heldText)) {
        // A separator right behind the header: no body, and the separator begins the next one.
        message.BodyEnd = at;
        folder.SeparatorAt = held.Begin;
        folder.At = held.Next;
        return true;
    }
    if (readHeld) at = held.Next;
    std::uint32_t lines = 0;
    std::uint64_t longest = 0;
    const auto count = [&folder, &lines, &longest](const LineSpan& bodyLine) {
        ++lines;
        longest = std::max(longest, bodyLine.Length);
        folder.ConvertedBodyBytes += std::min(bodyLine.Length, ConvertedLineLength) + LineEndLength;
        if (bodyLine.Length > ConvertedLineLength && folder.LongBodyLines++ == 0) {
            folder.FirstLongBodyLine = bodyLine.Begin;
        }
    };
    LineSpan next;
    std::string nextText;
    bool readNext = ReadLineAt(file, at, next, &nextText, SeparatorKeep);
    if (readNext) at = next.Next;
    while (!TextEndsAt(file, at) && !IsSeparator(next, nextText)) {
        count(held);
        held = next;
        readNext = ReadLineAt(file, at, next, &nextText, SeparatorKeep);
        if (readNext) at = next.Next;
    }
    if (TextEndsAt(file, at)) {
        // The text ends: the held line is part of the body, and only the last line is dropped.
        count(held);
        message.BodyEnd = readHeld ? held.Next : message.BodyBegin;
    } else {
        message.BodyEnd = held.Begin;
        folder.SeparatorAt = next.Begin;
    }
    if (!readHeld) message.BodyEnd = message.BodyBegin;
    message.BodyLines = lines;
    message.LongestBodyLine = longest;
    folder.At = at;
    return true;
}

const HeaderLine* FindHeader(const MailMessage& message, std::string_view key) {
    const auto found = std::find_if(message.HeaderLines.begin(), message.HeaderLines.end(),
                                    [&](const HeaderLine& line) { return line.Key == key; });
    return found == message.HeaderLines.end() ? nullptr : &*found;
}
