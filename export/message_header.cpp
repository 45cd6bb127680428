/*
 * Turns a message model into what stands around its text in an export: the header fields, the line
 * that begins it in an mbox, and its time in seconds. AddressesOf has to run first for each
 * message, since BuildHeader and MboxFromLine read the addresses it leaves in MessageAddresses. A
 * date counts only together with a time; without both, BuildHeader keeps the raw text in a field
 * of its own, MboxFromLine falls back to 1980 and MessageSeconds returns false.
 */
#include "export/message_header.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

#include "export/header_fields.h"
#include "export/identity.h"
#include "mail/dates.h"

namespace {

// Indexed by the result of Weekday, so the order must stay with Sunday at 0.
constexpr std::array<std::string_view, 7> DayNames = {"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// OLX header lines that have a field of their own in the export.
constexpr std::array<std::string_view, 9> MappedKeys = {
    "BBS", "Conference", "Number", "Reply-to", "From", "To", "Subject", "Date", "Private"};
// A field name of our own for an OLX key is cut to this.
constexpr std::size_t MaxKeyLength = 60;

// The width is a minimum: 7 at width 2 gives "07", while 1995 at width 2 would still give four
// digits. The 16 characters hold any 32-bit int with its sign.
void AppendDigits(std::string& out, int value, std::size_t width, char fill = '0') {
    char digits[16];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    const auto length = static_cast<std::size_t>(result.ptr - digits);
    if (length < width) out.append(width - length, fill);
    out.append(digits, length);
}

bool HasDateAndTime(const MailMessage& message) {
    return message.HasDate && message.HasTime;
}

void AppendZone(std::string& out, const HeaderSettings& settings) {
    // RFC 5322 uses -0000 for a time whose zone is not known; +0000 would claim UTC.
    if (!settings.HasZone) {
        out += "-0000";
        return;
    }
    // The sign comes off first, because / and % of a negative value give negative parts. So -210
    // becomes 210, then 3 hours and 30 minutes, written as "-0330".
    const int minutes = settings.ZoneMinutes < 0 ? -settings.ZoneMinutes : settings.ZoneMinutes;
    out += settings.ZoneMinutes < 0 ? '-' : '+';
    AppendDigits(out, minutes / 60, 2);
    AppendDigits(out, minutes % 60, 2);
}

// Call it only when HasDateAndTime holds: the month less one is an index, so it must be 1 to 12.
// The day goes out unpadded through the width of 0, and the seconds are a fixed 00.
void AppendDateField(std::string& out, const MailMessage& message, const HeaderSettings& settings) {
    const MailDate& date = message.Date;
    out += DayNames[static_cast<std::size_t>(Weekday(date))];
    out += ", ";
    AppendDigits(out, date.Day, 0);
    out += ' ';
    out += MonthNames[static_cast<std::size_t>(date.Month - 1)];
    out += ' ';
    AppendDigits(out, date.Year, 4);
    out += ' ';
    AppendDigits(out, message.Time.Hour, 2);
    out += ':';
    AppendDigits(out, message.Time.Minute, 2);
    out += ":00 ";
    AppendZone(out, settings);
}

// An OLX key as a field name: printable ASCII but the colon, the rest hyphens.
std::string FieldNameOf(std::string_view key) {
    std::string name = "X-OLX-";
    for (const char c : key.substr(0, MaxKeyLength)) {
        // Bytes from 0x80 up become hyphens whether char is signed or not: they fail the lower
        // bound as negative values or the upper one as large values. "Time zone" gives
        // "X-OLX-Time-zone".
        name += c > 0x20 && c < 0x7F && c != ':' ? c : '-';
    }
    return name;
}

bool IsMapped(std::string_view key) {
    // The match is exact, case included; a key spelled otherwise goes out as an X-OLX- field.
    return std::find(MappedKeys.begin(), MappedKeys.end(), key) != MappedKeys.end();
}

}  // namespace

void AddressesOf(const MailMessage& message, MessageAddresses& addresses) {
    const auto known =
        addresses.Boards.begin() + static_cast<std::ptrdiff_t>(addresses.BoardsKnown);
    // Only the first BoardsKnown entries are searched; those behind them are not filled yet.
    auto board = std::find_if(addresses.Boards.begin(), known,
                              [&](const KnownBoard& each) { return each.Board == message.Board; });
    if (board == known) {
        // Entries are filled in turn, 0 to 7 and then 0 again, so the one filled longest ago is
        // replaced, however often it was used since. Until all eight are filled, NextBoard is also
        // the first free entry.
        board = addresses.Boards.begin() + static_cast<std::ptrdiff_t>(addresses.NextBoard);
        addresses.NextBoard = (addresses.NextBoard + 1) % KnownBoards;
        addresses.BoardsKnown = std::min(addresses.BoardsKnown + 1, KnownBoards);
        board->Board = message.Board;
        board->Label = BoardLabel(message.Board);
    }
    addresses.From.clear();
    AppendMadeUpAddress(addresses.From, message.From, board->Label);
    addresses.To.clear();
    AppendMadeUpAddress(addresses.To, message.To, board->Label);
}

bool MessageSeconds(const MailMessage& message, const HeaderSettings& settings,
                    std::int64_t& seconds) {
    // The caller's seconds stay as they were when there is no full date and time.
    if (!HasDateAndTime(message)) return false;
    // East of UTC the local clock is ahead, so the zone is subtracted. 1970-01-02 01:00 at +120
    // minutes is 86400 + 3600 - 7200 = 82800, which is 23:00 UTC the day before.
    seconds = DaysSinceEpoch(message.Date) * 86400 + message.Time.Hour * 3600LL +
              message.Time.Minute * 60LL - (settings.HasZone ? settings.ZoneMinutes * 60LL : 0);
    return true;
}

void MboxFromLine(const MailMessage& message, const MessageAddresses& addresses, std::string& out) {
    MailDate date{1980, 1, 1};
    MailTime time;
    // Both or neither: a date without its time is not used here, as in the Date field.
    if (HasDateAndTime(message)) {
        date = message.Date;
        time = message.Time;
    }
    out.assign("From ");
    out += addresses.From;
    out += ' ';
    out += DayNames[static_cast<std::size_t>(Weekday(date))];
    out += ' ';
    out += MonthNames[static_cast<std::size_t>(date.Month - 1)];
    out += ' ';
    // The day is padded with a space as asctime does it, so the undated line has "Tue Jan  1".
    AppendDigits(out, date.Day, 2, ' ');
    out += ' ';
    AppendDigits(out, time.Hour, 2);
    out += ':';
    AppendDigits(out, time.Minute, 2);
    out += ":00 ";
    AppendDigits(out, date.Year, 4);
    out += '\n';
}

void BuildHeader(const MailMessage& message, const MessageAddresses& addresses,
                 const HeaderSettings& settings, const MessageLinks& links, bool quotedPrintable,
                 std::string& out) {
    HeaderBlock block;
    // The caller's string is taken over and handed back at the end, so that its storage can serve
    // the next header.
    block.Text = std::move(out);
    block.Text.clear();
    const CodePage page = settings.Page;
    // Where converted text stands; each field is added before the next is converted.
    std::string storage;
    AddAddressField(block, "From", HeaderText(page, message.From, storage), addresses.From);
    AddAddressField(block, "To", HeaderText(page, message.To, storage), addresses.To);
    AddTextField(block, "Subject", HeaderText(page, message.Subject, storage));
    if (HasDateAndTime(message)) {
        storage.clear();
        AppendDateField(storage, message, settings);
        AddPlainField(block, "Date", storage);
    }
    AddTokenField(block, "Message-ID", links.MessageId);
    // The last reference is the message answered: for a, b, c the In-Reply-To is c and References
    // holds all three. A message that starts a thread gets neither field.
    if (!links.References.empty()) {
        AddTokenField(block, "In-Reply-To", links.References.back());
        AddTokenField(block, "References", links.References);
    }
    AddPlainField(block, "MIME-Version", "1.0");
    AddPlainField(block, "Content-Type", "text/plain; charset=utf-8");
    AddPlainField(block, "Content-Transfer-Encoding",
                  quotedPrintable ? "quoted-printable" : "8bit");
    if (settings.StatusField && message.Read) AddPlainField(block, "Status", "RO");
    if (message.Private) AddPlainField(block, "Sensitivity", "Private");
    // The opposite of the test for Date above, so a header never has both fields; here the text is
    // kept as the folder gave it.
    if (!HasDateAndTime(message)) {
        const std::string raw = message.DateText + " " + message.TimeText;
        const std::string_view text = HeaderText(page, raw, storage);
        if (!text.empty()) AddTextField(block, "X-Refolder-Date", text);
    }
    if (!message.Board.empty())
        AddTextField(block, "X-Refolder-Board", HeaderText(page, message.Board, storage));
    // Conference 0 counts when it has a name, as in "0 Main"; 0 without a name is taken as no
    // conference.
    if (message.ConferenceNumber != 0 || !message.ConferenceName.empty()) {
        std::string conference;
        AppendDigits(conference, message.ConferenceNumber, 0);
        conference += ' ';
        conference += message.ConferenceName;
        AddTextField(block, "X-Refolder-Conference", HeaderText(page, conference, storage));
    }
    // Tested after the conversion, so a number that converts to nothing makes no field.
    if (const std::string_view number = HeaderText(page, message.Number, storage); !number.empty())
        AddTextField(block, "X-Refolder-Number", number);
    if (const std::string_view replyTo = HeaderText(page, message.ReplyTo, storage);
        !replyTo.empty())
        AddTextField(block, "X-Refolder-Reply-To-Number", replyTo);
    for (const HeaderLine& line : message.HeaderLines) {
        // The other keys keep the message's order, and a key that occurs twice makes two fields.
        if (IsMapped(line.Key)) continue;
        AddTextField(block, FieldNameOf(line.Key), HeaderText(page, line.Value, storage));
    }
    block.Text += '\n';
    out = std::move(block.Text);
}
