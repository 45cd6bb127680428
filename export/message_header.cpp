#include "export/message_header.h"

#include <algorithm>
#include <array>

#include "export/header_fields.h"
#include "export/identity.h"
#include "mail/dates.h"

namespace {

constexpr std::array<std::string_view, 7> DayNames = {"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// OLX header lines that have a field of their own in the export.
constexpr std::array<std::string_view, 9> MappedKeys = {
    "BBS", "Conference", "Number", "Reply-to", "From", "To", "Subject", "Date", "Private"};
// A field name of our own for an OLX key is cut to this.
constexpr std::size_t MaxKeyLength = 60;

std::string Digits(int value, std::size_t width, char fill = '0') {
    std::string text = std::to_string(value);
    if (text.size() < width) text.insert(0, width - text.size(), fill);
    return text;
}

bool HasDateAndTime(const MailMessage& message) {
    return message.HasDate && message.HasTime;
}

std::string ZoneText(const HeaderSettings& settings) {
    if (!settings.HasZone) return "-0000";
    const int minutes = settings.ZoneMinutes < 0 ? -settings.ZoneMinutes : settings.ZoneMinutes;
    return std::string(settings.ZoneMinutes < 0 ? "-" : "+") + Digits(minutes / 60, 2) +
           Digits(minutes % 60, 2);
}

std::string DateField(const MailMessage& message, const HeaderSettings& settings) {
    const MailDate& date = message.Date;
    return std::string(DayNames[static_cast<std::size_t>(Weekday(date))]) + ", " +
           std::to_string(date.Day) + " " +
           std::string(MonthNames[static_cast<std::size_t>(date.Month - 1)]) + " " +
           Digits(date.Year, 4) + " " + Digits(message.Time.Hour, 2) + ":" +
           Digits(message.Time.Minute, 2) + ":00 " + ZoneText(settings);
}

// An OLX key as a field name: printable ASCII but the colon, the rest hyphens.
std::string FieldNameOf(std::string_view key) {
    std::string name = "X-OLX-";
    for (const char c : key.substr(0, MaxKeyLength)) {
        name += c > 0x20 && c < 0x7F && c != ':' ? c : '-';
    }
    return name;
}

bool IsMapped(std::string_view key) {
    return std::find(MappedKeys.begin(), MappedKeys.end(), key) != MappedKeys.end();
}

}  // namespace

MessageAddresses AddressesOf(const MailMessage& message) {
    return {MadeUpAddress(message.From, message.Board), MadeUpAddress(message.To, message.Board)};
}

bool MessageSeconds(const MailMessage& message, const HeaderSettings& settings,
                    std::int64_t& seconds) {
    if (!HasDateAndTime(message)) return false;
    seconds = DaysSinceEpoch(message.Date) * 86400 + message.Time.Hour * 3600LL +
              message.Time.Minute * 60LL - (settings.HasZone ? settings.ZoneMinutes * 60LL : 0);
    return true;
}

std::string MboxFromLine(const MailMessage& message, const MessageAddresses& addresses) {
    MailDate date{1980, 1, 1};
    MailTime time;
    if (HasDateAndTime(message)) {
        date = message.Date;
        time = message.Time;
    }
    return "From " + addresses.From + " " +
           std::string(DayNames[static_cast<std::size_t>(Weekday(date))]) + " " +
           std::string(MonthNames[static_cast<std::size_t>(date.Month - 1)]) + " " +
           Digits(date.Day, 2, ' ') + " " + Digits(time.Hour, 2) + ":" + Digits(time.Minute, 2) +
           ":00 " + Digits(date.Year, 4) + "\n";
}

void BuildHeader(const MailMessage& message, const MessageAddresses& addresses,
                 const HeaderSettings& settings, const MessageLinks& links, bool quotedPrintable,
                 std::string& out) {
    HeaderBlock block;
    block.Text = std::move(out);
    block.Text.clear();
    const CodePage page = settings.Page;
    AddAddressField(block, "From", HeaderText(page, message.From), addresses.From);
    AddAddressField(block, "To", HeaderText(page, message.To), addresses.To);
    AddTextField(block, "Subject", HeaderText(page, message.Subject));
    if (HasDateAndTime(message)) AddPlainField(block, "Date", DateField(message, settings));
    AddTokenField(block, "Message-ID", {links.MessageId});
    if (!links.References.empty()) {
        AddTokenField(block, "In-Reply-To", {links.References.back()});
        AddTokenField(block, "References", links.References);
    }
    AddPlainField(block, "MIME-Version", "1.0");
    AddPlainField(block, "Content-Type", "text/plain; charset=utf-8");
    AddPlainField(block, "Content-Transfer-Encoding",
                  quotedPrintable ? "quoted-printable" : "8bit");
    if (settings.StatusField && message.Read) AddPlainField(block, "Status", "RO");
    if (message.Private) AddPlainField(block, "Sensitivity", "Private");
    if (!HasDateAndTime(message)) {
        const std::string raw = HeaderText(page, message.DateText + " " + message.TimeText);
        if (!raw.empty()) AddTextField(block, "X-Refolder-Date", raw);
    }
    if (!message.Board.empty())
        AddTextField(block, "X-Refolder-Board", HeaderText(page, message.Board));
    if (message.ConferenceNumber != 0 || !message.ConferenceName.empty()) {
        AddTextField(block, "X-Refolder-Conference",
                     HeaderText(page, std::to_string(message.ConferenceNumber) + " " +
                                          message.ConferenceName));
    }
    if (!HeaderText(page, message.Number).empty())
        AddTextField(block, "X-Refolder-Number", HeaderText(page, message.Number));
    if (!HeaderText(page, message.ReplyTo).empty())
        AddTextField(block, "X-Refolder-Reply-To-Number", HeaderText(page, message.ReplyTo));
    for (const HeaderLine& line : message.HeaderLines) {
        if (IsMapped(line.Key)) continue;
        AddTextField(block, FieldNameOf(line.Key), HeaderText(page, line.Value));
    }
    block.Text += '\n';
    out = std::move(block.Text);
}
