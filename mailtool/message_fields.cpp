/*
 * Formats a message in three ways: a list line cut to a fixed width, a header of labelled lines,
 * and the members of a JSON object. All three append to the caller's Printer and share DateOf and
 * TimeOf, which make sense only when the message's HasDate and HasTime are set. Where those are
 * not set, the text forms fall back to the folder's own date and time text, while JSON gives null
 * and carries that text in separate members.
 */
#include "mailtool/message_fields.h"

#include <cstdio>
#include <string>

namespace {

// Used for both from and to, so one column more here costs the subject two. At 15 the columns
// before the subject take 6 + 3 + 11 + 6 + 32 = 58, which leaves it 21 of the 79.
constexpr std::size_t NameColumn = 15;
// A list line fills at most this many columns: a terminal of 80 never wraps it.
constexpr std::size_t LineWidth = 79;
// Entry, status, date, time, from and to, with the blanks between them, for entries up to 99999.
constexpr std::size_t BeforeSubject = 6 + 3 + 11 + 6 + 2 * (NameColumn + 1);

// Pads 7 to "07"; a longer number stays whole and is not cut.
std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    if (text.size() < 2) text.insert(0, 1, '0');
    return text;
}

std::string DateOf(const MailMessage& message) {
    std::string year = std::to_string(message.Date.Year);
    while (year.size() < 4) year.insert(0, 1, '0');
    return year + "-" + TwoDigits(message.Date.Month) + "-" + TwoDigits(message.Date.Day);
}

std::string TimeOf(const MailMessage& message) {
    return TwoDigits(message.Time.Hour) + ":" + TwoDigits(message.Time.Minute);
}

// The name is written between the quotes as it stands, so it must need no JSON escapes. Only the
// first member of an object goes without the comma.
void Member(Printer& printer, std::string_view name, bool first = false) {
    if (!first) Print(printer, ", ");
    Print(printer, "\"");
    Print(printer, name);
    Print(printer, "\": ");
}

void TextMember(Printer& printer, std::string_view name, std::string_view bytes) {
    Member(printer, name);
    PrintJsonText(printer, bytes);
}

void FlagMember(Printer& printer, std::string_view name, bool value) {
    Member(printer, name);
    Print(printer, value ? "true" : "false");
}

void NumberMember(Printer& printer, std::string_view name, std::uint64_t value) {
    Member(printer, name);
    PrintNumber(printer, value);
}

}  // namespace

std::string_view FormatName(FolderFormat format) {
    return format == FolderFormat::Speed ? "speed" : "olx";
}

namespace {

// The columns of a list line, the subject's trailing blanks left out.
void PrintListColumns(Printer& printer, const MailMessage& message) {
    // A 32-bit number has at most 10 digits; with the blank and the closing zero that is 12 of the
    // 16 bytes.
    char entry[16];
    // The width is 6 up to entry 99999. Entry 123456 makes it 7, so before becomes 59 and the
    // subject keeps 20 columns.
    const int entryWidth =
        std::snprintf(entry, sizeof entry, "%5u ", static_cast<unsigned>(message.Entry));
    Print(printer, entry);
    // An OLX folder may hold more than 99999 messages: the subject gives up the columns.
    const std::size_t before = BeforeSubject + static_cast<std::size_t>(entryWidth) - 6;
    Print(printer, message.Read ? "R" : " ");
    Print(printer, message.Private ? "P " : "  ");
    // A date or time that cannot be read is shown as the folder writes it, in the same columns.
    if (message.HasDate) {
        Print(printer, DateOf(message));
    } else {
        // 10 is the width of yyyy-mm-dd, and 5 below that of hh:mm, so the later columns stay in
        // line.
        PrintColumn(printer, message.DateText, 10);
    }
    Print(printer, " ");
    if (message.HasTime) {
        Print(printer, TimeOf(message));
    } else {
        PrintColumn(printer, message.TimeText, 5);
    }
    Print(printer, " ");
    PrintColumn(printer, message.From, NameColumn);
    Print(printer, " ");
    PrintColumn(printer, message.To, NameColumn);
    Print(printer, " ");
    // The comparison keeps the unsigned subtraction from wrapping round when no column is left;
    // the subject is then empty.
    std::string_view subject =
        std::string_view(message.Subject).substr(0, before < LineWidth ? LineWidth - before : 0);
    while (!subject.empty() && subject.back() == ' ') subject.remove_suffix(1);
    PrintShown(printer, subject);
}

}  // namespace

void PrintListLine(Printer& printer, const MailMessage& message) {
    // Made whole first, so that its trailing blanks can go; a line never fills a buffer.
    Printer line;
    // The scratch printer needs the same code page, or the message's text would be shown by
    // another one.
    line.Page = printer.Page;
    PrintListColumns(line, message);
    // An empty subject leaves the padding of the to column at the end; it goes here, before the
    // line is copied to the real printer.
    std::string& text = line.Buffer;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += '\n';
    Print(printer, text);
}

void PrintShownHeader(Printer& printer, const MailMessage& message) {
    // Each label is padded to 12 characters, so that the values line up.
    const auto line = [&](std::string_view label, std::string_view bytes) {
        Print(printer, label);
        PrintShown(printer, bytes);
        Print(printer, "\n");
    };
    line("From:       ", message.From);
    line("To:         ", message.To);
    line("Subject:    ", message.Subject);
    Print(printer, "Date:       ");
    // Both must be readable here: if one is not, both are shown as the folder writes them. A list
    // line decides for each on its own.
    if (message.HasDate && message.HasTime) {
        Print(printer, DateOf(message) + " " + TimeOf(message) + "\n");
    } else {
        PrintShown(printer, message.DateText);
        Print(printer, " ");
        PrintShown(printer, message.TimeText);
        Print(printer, "\n");
    }
    line("Number:     ", message.Number);
    if (!message.ReplyTo.empty()) line("Reply-to:   ", message.ReplyTo);
    line("Board:      ", message.Board);
    Print(printer, "Conference: " + std::to_string(message.ConferenceNumber) + " ");
    PrintShown(printer, message.ConferenceName);
    Print(printer, "\n");
    std::string status = message.Read ? "read" : "unread";
    if (message.Private) status += ", private";
    Print(printer, "Status:     " + status + "\n\n");
}

void PrintJsonFields(Printer& printer, const MailMessage& message) {
    Member(printer, "entry", true);
    PrintNumber(printer, message.Entry);
    NumberMember(printer, "offset", message.Offset);
    FlagMember(printer, "read", message.Read);
    FlagMember(printer, "private", message.Private);
    Member(printer, "date");
    // The quotes are added by hand because null must stand without them.
    Print(printer, message.HasDate ? "\"" + DateOf(message) + "\"" : "null");
    Member(printer, "time");
    Print(printer, message.HasTime ? "\"" + TimeOf(message) + "\"" : "null");
    TextMember(printer, "date_text", message.DateText);
    TextMember(printer, "time_text", message.TimeText);
    TextMember(printer, "from", message.From);
    TextMember(printer, "to", message.To);
    TextMember(printer, "subject", message.Subject);
    TextMember(printer, "number", message.Number);
    TextMember(printer, "reply_to", message.ReplyTo);
    TextMember(printer, "board", message.Board);
    NumberMember(printer, "conference_number", message.ConferenceNumber);
    TextMember(printer, "conference_name", message.ConferenceName);
    NumberMember(printer, "lines", message.BodyLines);
    FlagMember(printer, "receipt", message.Receipt);
}
