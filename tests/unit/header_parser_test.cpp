/*
 * Checks how the header lines of a saved message become a MessageHeader. The converters for flags,
 * dates and times are tested alone with tables of text and result, odd input included. ParseHeader
 * then reads whole headers from a file on the fake host, and the record is compared field by field
 * with a cleared one in which only the expected fields were changed, so a write into a wrong field
 * shows too. The position in the file is checked as well, because the message's body is read from
 * where the header stops. Records are cleared before each parse, and the last test makes sure that
 * clearing also works on a filled one.
 */
#include "reading/header_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/fake_host.h"
#include "tests/unit/test_files.h"

namespace {

// Every field of the record as text, flags as "0" and "1".
std::map<std::string, std::string> Fields(const MessageHeader& header) {
    // Flags become text so that one map can hold every field. Two records can then be compared in
    // one step, and a case can name the fields it expects. Fixed fields keep their blanks here: a
    // Number of 1234 reads as "1234" and three blanks.
    const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    return {
        {"Bbs", header.Bbs},
        {"ConfNumber", std::to_string(header.ConfNumber)},
        {"ConfName", header.ConfName},
        {"Number", std::string(View(header.Number))},
        {"ReplyTo", std::string(View(header.ReplyTo))},
        {"Private", flag(header.Private)},
        {"Receipt", flag(header.Receipt)},
        {"ExHeader", flag(header.ExHeader)},
        {"Date", std::string(View(header.Date))},
        {"Time", std::string(View(header.Time))},
        {"From", header.From},
        {"To", header.To},
        {"Subject", header.Subject},
        {"Read", flag(header.Read)},
        {"LongSubject", header.LongSubject},
        {"HasLongSubject", flag(header.HasLongSubject)},
    };
}

}  // namespace

TEST(YesNoFlag, IsFalseOnlyForExactlyNo) {
    // The comparison is exact in case and length, so even "no" and "No " with a blank behind it
    // count as yes.
    const std::pair<std::string_view, bool> cases[] = {
        {"No", false}, {"no", true}, {"Yes", true}, {"", true}, {"No ", true}, {"NO", true},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(YesNoFlag(text), want);
    }
}

TEST(ConvertDate, GivesMonthDayAndTwoDigitYear) {
    // The parts are taken by position, whatever stands between them: year from characters 3 and 4,
    // month from 6 and 7, day from 9 and 10. "12345" has only the year's two, giving "--34";
    // "1994-09" lacks the day and gives "09--94".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"1994-09-14", "09-14-94"}, {"", "--"},
        {"1994-09", "09--94"},      {"94", "--"},
        {"12345", "--34"},          {"1994/09/14 extra", "09-14-94"},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ConvertDate(text), want);
    }
}

TEST(ConvertTime, GivesATwelveHourClockWithAOrP) {
    // The hour comes from the first two characters and the minutes from the fourth and fifth,
    // unchecked. "1994-09-14" therefore reads as hour 19 and minutes "4-", giving "07:4-p". Noon
    // stays 12, but midnight is 00 and hour 24 becomes "00:00p".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"13:45", "01:45p"}, {"12:30", "12:30p"},      {"00:05", "00:05a"}, {"09:07", "09:07a"},
        {"11:59", "11:59a"}, {"23:59", "11:59p"},      {"24:00", "00:00p"}, {" 9:15", "09:15a"},
        {"1:45", "00:5a"},  // the first two characters are no number: hour 0
        {"", "00:a"},        {"1994-09-14", "07:4-p"},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ConvertTime(text), want);
    }
}

TEST(ParseHeader, FillsTheRecordFromTheHeaderLines) {
    const std::string thirty = "A subject of thirty characters";
    const std::string hundred(100, 's');
    struct HeaderCase {
        std::string text;                                       // from the first header line on
        std::vector<std::pair<std::string, std::string>> want;  // every other field stays clear
        std::string next = "body";                              // the line that follows the header
    };
    // The value starts two characters behind the colon whether or not a blank is there, so
    // "Subject:Hello" loses its H. A Date without a comma goes to the time as a whole and leaves
    // the date as "--". 70000 becomes 70000 - 65536 = 4464. A subject of exactly 25 characters
    // sets no LongSubject; one of 30 does. From, To and Subject are filled with blanks to 25,
    // while Bbs and ConfName are only cut there.
    const HeaderCase cases[] = {
        {Crlf({"BBS: The Board", "", "body"}), {{"Bbs", "The Board"}}},
        {Crlf({"BBS: " + std::string(30, 'b'), "", "body"}), {{"Bbs", std::string(25, 'b')}}},
        {Crlf({"Conference: 12,General", "", "body"}),
         {{"ConfNumber", "12"}, {"ConfName", "General"}}},
        {Crlf({"Conference: General", "", "body"}), {{"ConfName", "General"}}},
        {Crlf({"Conference: x1,Mail", "", "body"}), {{"ConfName", "Mail"}}},
        {Crlf({"Conference: 12, General", "", "body"}),
         {{"ConfNumber", "12"}, {"ConfName", " General"}}},
        {Crlf({"Conference: 1," + std::string(30, 'c'), "", "body"}),
         {{"ConfNumber", "1"}, {"ConfName", std::string(25, 'c')}}},
        {Crlf({"Conference: 70000,Big", "", "body"}),  // the number is cut to 16 bits
         {{"ConfNumber", "4464"}, {"ConfName", "Big"}}},
        {Crlf({"Number: 1234", "", "body"}), {{"Number", "1234   "}}},
        // Characters past a fixed field are dropped, never spilled into the next.
        {Crlf({"Number: 123456789", "", "body"}), {{"Number", "1234567"}}},
        {Crlf({"Reply-to: 123456789", "", "body"}), {{"ReplyTo", "12345678"}}},
        {Crlf({"Private: No", "", "body"}), {}},
        {Crlf({"Private: no", "", "body"}), {{"Private", "1"}}},
        {Crlf({"Private: Yes", "", "body"}), {{"Private", "1"}}},
        {Crlf({"Private: ", "", "body"}), {{"Private", "1"}}},
        {Crlf({"Receipt: Yes", "", "body"}), {{"Receipt", "1"}}},
        {Crlf({"ExHeader: Yes", "", "body"}), {{"ExHeader", "1"}}},
        {Crlf({"Date: 1994-09-14,13:45", "", "body"}), {{"Date", "09-14-94"}, {"Time", "01:45p"}}},
        {Crlf({"Date: 1994-09-14", "", "body"}), {{"Date", "--      "}, {"Time", "07:4-p"}}},
        {Crlf({"Date: ", "", "body"}), {{"Date", "--      "}, {"Time", "00:a  "}}},
        {Crlf({"Date: 1994-09-14,1:45", "", "body"}), {{"Date", "09-14-94"}, {"Time", "00:5a "}}},
        {Crlf({"From: Jane Doe", "", "body"}), {{"From", Padded("Jane Doe", 25)}}},
        {Crlf({"To: Joe", "", "body"}), {{"To", Padded("Joe", 25)}}},
        {Crlf({"Subject: Hello", "", "body"}), {{"Subject", Padded("Hello", 25)}}},
        {Crlf({"Subject:Hello", "", "body"}), {{"Subject", Padded("ello", 25)}}},
        {Crlf({"Subject: " + thirty.substr(0, 25), "", "body"}),
         {{"Subject", thirty.substr(0, 25)}}},
        {Crlf({"Subject: " + thirty, "", "body"}),
         {{"Subject", thirty.substr(0, 25)}, {"LongSubject", thirty}, {"HasLongSubject", "1"}}},
        // Nothing past column 60 of the line: 51 characters behind "Subject: ".
        {Crlf({"Subject: " + hundred, "", "body"}),
         {{"Subject", hundred.substr(0, 25)},
          {"LongSubject", hundred.substr(0, 51)},
          {"HasLongSubject", "1"}}},
        {Crlf({"Flags: Read", "", "body"}), {{"Read", "1"}}},
        {Crlf({"Flags: Reader", "", "body"}), {{"Read", "1"}}},
        {Crlf({"Flags: Read,Replied", "", "body"}), {{"Read", "1"}}},
        {Crlf({"Flags: Replied", "", "body"}), {}},
        {Crlf({"Flags: read", "", "body"}), {}},
        {Crlf({"Flags: ", "", "body"}), {}},
        // Keys are whole and case-sensitive; a line without a usable colon is ignored.
        {Crlf({"subject: x", "From : x", "Unknown: x", ": x", "No colon", "", "body"}), {}},
        // A line of blanks does not end the header.
        {Crlf({"From: A", "   ", "To: B", "", "body"}),
         {{"From", Padded("A", 25)}, {"To", Padded("B", 25)}}},
        // A separator inside the header is ignored: two messages become one.
        {Crlf({"From: A", "|OLX$SOM|", "To: B", "", "body"}),
         {{"From", Padded("A", 25)}, {"To", Padded("B", 25)}}},
        // A header that runs to the end of the file counts its last line.
        {"From: A\r\nTo: B", {{"From", Padded("A", 25)}, {"To", Padded("B", 25)}}, ""},
        {"", {}, ""},
    };
    MessageHeader cleared;
    ClearHeader(cleared);
    for (const auto& c : cases) {
        // The header's first line names the case; a text without a CR is shown whole.
        SCOPED_TRACE(c.text.substr(0, c.text.find('\r')));
        FreshHost();
        TextFile savedFolder;
        OpenOn(savedFolder, "C:\\MAIL.SAV", c.text);
        MessageHeader header;
        // The parser is given a cleared record, as fields whose key does not occur are expected to
        // keep their cleared values.
        ClearHeader(header);
        ParseHeader(savedFolder, header);
        // Starts from the cleared record and replaces just the fields the case names, so all the
        // others are checked to be untouched.
        auto want = Fields(cleared);
        for (const auto& [field, value] : c.want) want[field] = value;
        EXPECT_EQ(Fields(header), want);
        // At the end of the file the line read must come back empty; the old text would show if
        // ReadLine left its argument alone.
        std::string next = "stale";
        ReadLine(savedFolder, next);
        // The parser has to take the empty line that ends the header and nothing behind it. One
        // line too many would lose the first line of the body, one too few would put an empty line
        // in front of it.
        EXPECT_EQ(next, c.next);
        EXPECT_FALSE(IoFailed());
    }
}

TEST(ClearHeader, LeavesNothingOfTheMessageBefore) {
    TextFile savedFolder;
    // Gives every field a value other than its cleared one, so that any field ClearHeader forgets
    // makes a difference. The subject of 30 characters is there to fill LongSubject and its flag
    // as well.
    OpenOn(savedFolder, "C:\\MAIL.SAV",
           Crlf({"BBS: Board", "Conference: 1,A", "Number: 1", "Reply-to: 2", "Private: Yes",
                 "Receipt: Yes", "ExHeader: Yes", "Date: 1994-09-14,13:45", "From: F", "To: T",
                 "Subject: " + std::string(30, 's'), "Flags: Read", ""}));
    MessageHeader header;
    ClearHeader(header);
    ParseHeader(savedFolder, header);
    MessageHeader fresh;
    ClearHeader(fresh);
    // Clears the filled record, while fresh was cleared without ever having been parsed into. The
    // two must not differ.
    ClearHeader(header);
    EXPECT_EQ(Fields(header), Fields(fresh));
    // Equal records could still both be wrong, so the blanks themselves are checked too: cleared
    // text fields are filled to their full width, 7, 8, 6 and 25 characters, not empty. A misspelt
    // field name would give an empty string here and fail.
    EXPECT_EQ(Fields(fresh)["Number"], std::string(7, ' '));
    EXPECT_EQ(Fields(fresh)["Date"], std::string(8, ' '));
    EXPECT_EQ(Fields(fresh)["Time"], std::string(6, ' '));
    EXPECT_EQ(Fields(fresh)["From"], std::string(25, ' '));
}
