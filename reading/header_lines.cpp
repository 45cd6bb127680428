/*
 * Takes one header line apart at its first colon and stores the value in the MessageHeader field
 * that the key names. Keys must match exactly, including case. ApplyHeaderLine splits the line and
 * ApplyKeyValue picks the field and the conversion. Values are laid into fixed fields without
 * clearing them, so the header should have been through ClearHeader first.
 */
#include "reading/header_lines.h"

#include <cstdint>

#include "runtime/numbers.h"

namespace {

// Anything past this column of a header line is dropped.
constexpr int LastValueColumn = 60;

struct CommaSplit {
    std::string_view Before;
    std::string_view After;
};

// "12,Main" gives "12" and "Main". Without a comma Pos gives 0, so Before is empty and After is
// the whole value.
CommaSplit SplitAtComma(std::string_view value) {
    const int comma = Pos(',', value);
    const int length = static_cast<int>(value.size());
    return {Copy(value, 1, comma - 1), Copy(value, comma + 1, length - comma)};
}

// PadTo25 into a field that keeps its storage from message to message.
void SetPadded(std::string& field, std::string_view value) {
    field.assign(Cut(value, NameFieldLength));
    field.resize(NameFieldLength, ' ');
}

void ApplyKeyValue(std::string_view key, std::string_view value, MessageHeader& header) {
    if (key == "BBS") {
        header.Bbs = Cut(value, NameFieldLength);
    } else if (key == "Conference") {
        const auto parts = SplitAtComma(value);
        // Text that is no number reads as 0, and the cast keeps the low 16 bits: 65537 becomes 1.
        header.ConfNumber = static_cast<std::uint16_t>(ReadNumber(parts.Before).Value);
        header.ConfName = Cut(parts.After, NameFieldLength);
    } else if (key == "Number") {
        PutChars(header.Number, value);
    } else if (key == "Reply-to") {
        PutChars(header.ReplyTo, value);
    } else if (key == "Private") {
        header.Private = YesNoFlag(value);
    } else if (key == "Receipt") {
        header.Receipt = YesNoFlag(value);
    } else if (key == "ExHeader") {
        header.ExHeader = YesNoFlag(value);
    } else if (key == "Date") {
        const auto parts = SplitAtComma(value);
        PutChars(header.Date, ConvertDate(parts.Before));
        PutChars(header.Time, ConvertTime(parts.After));
    } else if (key == "From") {
        SetPadded(header.From, value);
    } else if (key == "To") {
        SetPadded(header.To, value);
    } else if (key == "Subject") {
        SetPadded(header.Subject, value);
        if (value.size() > NameFieldLength) {
            header.LongSubject = Cut(value, LongSubjectLength);
            header.HasLongSubject = true;
        }
    } else if (key == "Flags") {
        // Only the first four characters count, so whatever follows "Read" is ignored.
        header.Read = Copy(value, 1, 4) == "Read";
    }
}

}  // namespace

void ApplyHeaderLine(std::string_view line, MessageHeader& header) {
    const int colon = Pos(':', line);
    // 0 means no colon and 1 means an empty key; neither names a field.
    if (colon > 1) {
        // The character right after the colon is skipped, whatever it is.
        ApplyKeyValue(Copy(line, 1, colon - 1), Copy(line, colon + 2, LastValueColumn - 1 - colon),
                      header);
    }
}

bool YesNoFlag(std::string_view text) {
    return text != "No";
}

// Works by position alone and checks nothing; an empty text gives just "--".
std::string ConvertDate(std::string_view text) {
    std::string date(Copy(text, 6, 2));
    date += '-';
    date += Copy(text, 9, 2);
    date += '-';
    date += Copy(text, 3, 2);
    return date;
}

std::string ConvertTime(std::string_view text) {
    auto hour = static_cast<std::uint8_t>(ReadNumber(Copy(text, 1, 2)).Value);
    // Chosen before the hour is reduced, as 13 would otherwise turn into 1 and get an "a". Hours 0
    // and 12 stay as they are: "00:05" gives "00:05a" and "12:30" gives "12:30p".
    const char suffix = hour <= 11 ? 'a' : 'p';
    if (hour > 12) hour = static_cast<std::uint8_t>(hour % 12);
    std::string time = ZeroPad(hour, 2);
    time += ':';
    time += Copy(text, 4, 2);
    time += suffix;
    return time;
}
