// The readers against folders the converter wrote, every field read back, and against
// hand-made odd and damaged ones.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "mail/body.h"
#include "mail/dates.h"
#include "mail/mail_folder.h"
#include "mail/olx_folder.h"
#include "mail/speed_folder.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/texts.h"

namespace {

// Joins the lines with CR LF, the ending the readers are tested on; an empty list gives an empty
// text. A lone LF inside an element stays inside it, which SavedFolder uses for a body line that
// must not be split.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The body's lines as the cursor streams them.
std::vector<std::string> BodyOf(ByteFile& file, const MailMessage& message) {
    // The cursor may hand out one line in several pieces, so the pieces are gathered in "line"
    // until LineEnds is set, and then the whole line is stored. Text after the last LineEnds would
    // not appear in the result.
    std::vector<std::string> lines;
    BodyCursor cursor = StartBody(message);
    LinePiece piece;
    std::string line;
    while (NextBodyPiece(file, cursor, piece)) {
        line += piece.Bytes;
        if (piece.LineEnds) {
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

// Reads a whole folder and returns its messages. The bodies, when asked for, are appended to the
// caller's list and not put in its place, so a caller that reads several folders needs a new list
// for each. The checks in here are EXPECTs because gtest's ASSERT macros cannot be used in a
// function that returns a value.
std::vector<MailMessage> ReadOlx(const std::string& path,
                                 std::vector<std::vector<std::string>>* bodies = nullptr) {
    OlxFolder folder;
    EXPECT_EQ(OpenOlxFolder(path, folder), 0);
    std::vector<MailMessage> messages;
    // One message object serves the whole loop, so a field left over from the message before would
    // show up in the next one's copy.
    MailMessage message;
    while (ReadOlxMessage(folder, message)) {
        messages.push_back(message);
        // The body is read from the folder's own file between two calls of ReadOlxMessage. The
        // tests thus also need the reader to find the next message after the file was read
        // elsewhere.
        if (bodies != nullptr) bodies->push_back(BodyOf(folder.File, message));
    }
    // The loop stops at the first false, which alone does not tell a finished file from a failed
    // read, so the error is looked at as well.
    EXPECT_EQ(folder.File.Error, 0);
    return messages;
}

// Messages the converter writes in every form its fields take.
const std::string SavedFolder = Lines({
    "preamble line",
    "|OLX$SOM|",
    "BBS: Harbour Lights BBS",
    "Conference: 12,Offline Readers",
    "Number: 4711",
    "From: Alice Example",
    "To: All",
    "Subject: Moving my offline mail from OLX to SPEED 1.40",
    "Date: 1994-09-14,13:45",
    "Private: No",
    "",
    "Hello everybody,",
    "",
    "Alice",
    "--- closing line ---",
    "|OLX$SOM|",
    "Conference: General",
    "Number: 123456789",
    "Reply-to: 4711",
    "From: A name that is longer than twenty-five",
    "To: Bob",
    "Subject: Re: Moving",
    "Date: 2003-01-01,00:05",
    "Private: Yes",
    "Flags: Read, Replied",
    "X-Unknown: kept whole",
    "",
    std::string(300, 'x'),
    "line with a lone \n in it",
    "--- closing line ---",
    "|OLX$SOM|",
    "Date: 1994-09-14",
    "From: Carol",
    "",
    "only line",
});

// Runs the real converter on SavedFolder and reads both sides: the OLX file that went in and the
// SPEED pair that came out. The OLX values are checked against the source text, the SPEED values
// against a table of converted forms, and then the two readings are held against each other.
TEST(Readers, ReadBackEveryFieldOfAFolderTheConverterWrote) {
    Scratch scratch;
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.sav", SavedFolder));
    ChildOptions options;
    // The child runs in the scratch folder, because it gets just the bare name MAIL and its output
    // is looked for there as mail.idx and mail.cnf.
    options.Directory = scratch.Root.string();
    const ChildResult converted = RunChild(REFOLDER_BINARY, {"MAIL"}, options);
    // Nothing below makes sense without the converted pair, so the test stops here and shows what
    // the converter printed.
    ASSERT_EQ(converted.ExitCode, 0) << converted.Output;

    std::vector<std::vector<std::string>> olxBodies;
    const std::vector<MailMessage> olx = ReadOlx((scratch.Root / "mail.sav").string(), &olxBodies);
    ASSERT_EQ(olx.size(), 3U);

    SpeedFolder speed;
    ASSERT_EQ(OpenSpeedFolder((scratch.Root / "mail.idx").string(),
                              (scratch.Root / "mail.cnf").string(), speed),
              0);
    EXPECT_TRUE(speed.CountReadable);
    EXPECT_EQ(speed.Count, 3);
    std::vector<MailMessage> read;
    std::vector<std::vector<std::string>> speedBodies;
    SpeedEntry entry;
    // Each entry of the index leads to its block in the message text: ReadSpeedEntry steps through
    // the index, ReadSpeedBlock follows the entry's offset and fills the message.
    while (ReadSpeedEntry(speed, entry)) {
        MailMessage message;
        std::string problem;
        ASSERT_TRUE(ReadSpeedBlock(speed, entry, message, problem)) << problem;
        // The lines measured in the text must agree with the line count the message carries. The
        // damaged folders of other tests have counts that run past the text.
        EXPECT_EQ(MeasureSpeedBody(speed, message), message.BodyLines);
        speedBodies.push_back(BodyOf(speed.Text, message));
        read.push_back(message);
    }
    ASSERT_EQ(read.size(), 3U);

    // OLX keeps the whole values; SPEED the converter's forms of them.
    EXPECT_EQ(olx[0].Board, "Harbour Lights BBS");
    // The conference value is split at its comma: "12,Offline Readers" gives number 12 and the
    // name behind it.
    EXPECT_EQ(olx[0].ConferenceNumber, 12);
    EXPECT_EQ(olx[0].ConferenceName, "Offline Readers");
    EXPECT_EQ(olx[0].Subject, "Moving my offline mail from OLX to SPEED 1.40");
    EXPECT_EQ(olx[0].DateText, "1994-09-14");
    EXPECT_EQ(olx[0].TimeText, "13:45");
    EXPECT_EQ(olx[1].Number, "123456789");
    EXPECT_EQ(olx[1].From, "A name that is longer than twenty-five");
    // Without a comma the whole value is the name and the number is 0.
    EXPECT_EQ(olx[1].ConferenceNumber, 0);
    EXPECT_EQ(olx[1].ConferenceName, "General");
    // The second message has ten header lines from Conference to X-Unknown. The count is asserted
    // first because the next two checks index the last of them, a key the reader has no field for
    // but still keeps.
    ASSERT_EQ(olx[1].HeaderLines.size(), 10U);
    EXPECT_EQ(olx[1].HeaderLines[9].Key, "X-Unknown");
    EXPECT_EQ(olx[1].HeaderLines[9].Value, "kept whole");
    EXPECT_EQ(olx[1].LongestBodyLine, 300U);
    // "preamble line" is 13 characters and its CR LF two more, so the first separator begins at
    // byte 15.
    EXPECT_EQ(olx[0].Offset, 15U);  // the separator behind the preamble
    // Entries are numbered from 1, in file order; the preamble does not count as one.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(olx[i].Entry, i + 1);

    // What the SPEED side must give back. The second row shows the cuts: From ends after 25
    // characters, and the number 123456789 after seven, as 1234567; the first row's subject keeps
    // all its 45. The third row's time text fits "1994-09-14" taken as a time: hour 19 is 07 with
    // a p, and the fourth and fifth characters, "4-", stand where the minutes go.
    const struct {
        bool Read, Private;
        std::string_view DateText, TimeText, From, To, Subject, Number, ReplyTo, Board;
        int Conference;
        std::string_view ConferenceName;
        bool HasDate, HasTime;
        MailDate Date;
        MailTime Time;
    } want[] = {
        {false,
         false,
         "09-14-94",
         "01:45p",
         "Alice Example",
         "All",
         "Moving my offline mail from OLX to SPEED 1.40",
         "4711",
         "",
         "Harbour Lights BBS",
         12,
         "Offline Readers",
         true,
         true,
         {1994, 9, 14},
         {13, 45}},
        {true,
         true,
         "01-01-03",
         "00:05a",
         "A name that is longer tha",
         "Bob",
         "Re: Moving",
         "1234567",
         "4711",
         "",
         0,
         "General",
         true,
         true,
         {2003, 1, 1},
         {0, 5}},
        // A date without a comma is read as the time: nothing that can be read.
        {false, false, "--", "07:4-p", "Carol", "", "", "", "", "", 0, "", false, false, {}, {}},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        // Names the row in a failure message, since the checks below are the same lines of code
        // for all three messages.
        SCOPED_TRACE(i);
        const MailMessage& m = read[i];
        EXPECT_EQ(m.Entry, i + 1);
        EXPECT_EQ(m.Read, want[i].Read);
        EXPECT_EQ(m.Private, want[i].Private);
        EXPECT_EQ(m.DateText, want[i].DateText);
        EXPECT_EQ(m.TimeText, want[i].TimeText);
        EXPECT_EQ(m.From, want[i].From);
        EXPECT_EQ(m.To, want[i].To);
        EXPECT_EQ(m.Subject, want[i].Subject);
        EXPECT_EQ(m.Number, want[i].Number);
        EXPECT_EQ(m.ReplyTo, want[i].ReplyTo);
        EXPECT_EQ(m.Board, want[i].Board);
        EXPECT_EQ(m.ConferenceNumber, want[i].Conference);
        EXPECT_EQ(m.ConferenceName, want[i].ConferenceName);
        EXPECT_EQ(m.HasDate, want[i].HasDate);
        EXPECT_EQ(m.HasTime, want[i].HasTime);
        // The numbers are compared just when a date was readable. The flag itself was checked
        // above, so a date wrongly missing still fails the test.
        if (m.HasDate) {
            EXPECT_EQ(m.Date.Year, want[i].Date.Year);
            EXPECT_EQ(m.Date.Month, want[i].Date.Month);
            EXPECT_EQ(m.Date.Day, want[i].Date.Day);
        }
        if (m.HasTime) {
            EXPECT_EQ(m.Time.Hour, want[i].Time.Hour);
            EXPECT_EQ(m.Time.Minute, want[i].Time.Minute);
        }
        // Both readers must agree on the flags although the formats store them differently: in OLX
        // they come from the "Flags" and "Private" header lines.
        EXPECT_EQ(m.Read, olx[i].Read);
        EXPECT_EQ(m.Private, olx[i].Private);
        EXPECT_EQ(m.BodyLines, olx[i].BodyLines);
        // The converter cuts body lines at 255 characters; nothing else changes.
        std::vector<std::string> cut = olxBodies[i];
        // Taking the smaller of the two sizes leaves short lines alone; resizing them to 255 would
        // pad them with NUL characters. The line of 300 x comes down to 255.
        for (std::string& line : cut) line.resize(std::min<std::size_t>(line.size(), 255));
        EXPECT_EQ(speedBodies[i], cut);
    }
    // "--- closing line ---" is missing here on purpose: the last line before the next separator
    // belongs to the saved file's framing and not to the body.
    EXPECT_EQ(olxBodies[0], (std::vector<std::string>{"Hello everybody,", "", "Alice"}));
    // Only CR and CR LF end a line in this format, so the lone LF stays inside the second body
    // line.
    EXPECT_EQ(olxBodies[1],
              (std::vector<std::string>{std::string(300, 'x'), "line with a lone \n in it"}));
    // A single body line at the end of the file is kept, though with two or more the last would be
    // dropped as the closing line.
    EXPECT_EQ(olxBodies[2], (std::vector<std::string>{"only line"}));
}

// Pins down where a message ends. The last line before a separator or the end of the file is
// dropped, so b1, b2, b3 gives b1, b2. The edge cases differ: a lone line before a separator is
// dropped, a lone line at the end of the file is kept, and a separator that is the file's last
// line does the closing itself, so all three lines stay.
TEST(OlxFolder, SplitsMessagesWhereTheConverterDoes) {
    struct SplitCase {
        std::string Name;
        std::string Text;
        // One inner list for each message expected, so {{}, {"c1"}} is two messages, the first
        // with no body line, while {} is a folder without messages.
        std::vector<std::vector<std::string>> Bodies;
    };
    const std::string sep = "|OLX$SOM|";
    // Worked examples: in the Ctrl-Z case the text stops after b2, which is then the last line and
    // drops out, leaving b1. In the LF case nothing ends a line, so no line equals the separator
    // and no message is found. A separator must match exactly; one blank behind it makes it body
    // text.
    const SplitCase cases[] = {
        {"closing line dropped",
         Lines({sep, "", "b1", "b2", "b3", sep, "", "c1", "c2"}),
         {{"b1", "b2"}, {"c1"}}},
        {"last line of the file closes", Lines({sep, "", "b1", "b2", "b3"}), {{"b1", "b2"}}},
        {"separator as the last line closes",
         Lines({sep, "", "b1", "b2", "b3", sep}),
         {{"b1", "b2", "b3"}}},
        {"one line before a separator", Lines({sep, "", "b1", sep, "", "c1", "c2"}), {{}, {"c1"}}},
        {"one line at the end", Lines({sep, "", "b1"}), {{"b1"}}},
        {"header to the end", Lines({sep, "From: A"}), {{""}}},
        {"separator right after the header", Lines({sep, "", sep, "", "c1", "c2"}), {{}, {"c1"}}},
        {"separator with a blank is a body line",
         Lines({sep, "", "|OLX$SOM| ", "b2", "b3"}),
         {{"|OLX$SOM| ", "b2"}}},
        {"Ctrl-Z ends the text",
         Lines({sep, "", "b1", "b2"}) + "\x1A" + Lines({"b3", "b4"}),
         {{"b1"}}},
        {"lone CR ends a line", sep + "\r\r" + "b1\rb2\rb3\r", {{"b1", "b2"}}},
        {"LF only: no separator", "|OLX$SOM|\n\nb1\nb2\n", {}},
        {"no separator", Lines({"a", "b"}), {}},
        {"empty", "", {}},
    };
    Scratch scratch;
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one path, so each write has to replace the file of the case before.
        const std::string path = (scratch.Root / "case.sav").string();
        ASSERT_TRUE(WriteWhole(path, c.Text));
        // Declared inside the loop because ReadOlx appends to it.
        std::vector<std::vector<std::string>> bodies;
        (void)ReadOlx(path, &bodies);
        EXPECT_EQ(bodies, c.Bodies);
    }
}

// A separator met before the header's blank line does not start a new message: both headers become
// one message, and the flag is the sign by which a caller can tell.
TEST(OlxFolder, TellsWhenAHeaderRunsIntoTheNextSeparator) {
    Scratch scratch;
    const std::string path = (scratch.Root / "merged.sav").string();
    ASSERT_TRUE(
        WriteWhole(path, Lines({"|OLX$SOM|", "From: A", "|OLX$SOM|", "From: B", "", "b1", "b2"})));
    const std::vector<MailMessage> messages = ReadOlx(path);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_TRUE(messages[0].HeaderRanIntoSeparator);
    EXPECT_EQ(messages[0].From, "B");  // the later value wins, as in the converter
}

TEST(ByteFile, StreamsLinesLongerThanItsWindowAndLineEndsAcrossIt) {
    Scratch scratch;
    const std::string path = (scratch.Root / "long.sav").string();
    // A CR as the window's last byte, its LF the next window's first.
    const std::string first(64 * 1024 - 1, 'a');
    // A line of 204,800 bytes. It must come back as one line, whatever the number of pieces the
    // cursor hands out for it.
    const std::string second(200 * 1024, 'b');
    ASSERT_TRUE(WriteWhole(
        path, "|OLX$SOM|\r\n\r\n" + first.substr(11) + "\r\n" + second + "\r\nlast\r\nclose\r\n"));
    std::vector<std::vector<std::string>> bodies;
    (void)ReadOlx(path, &bodies);
    ASSERT_EQ(bodies.size(), 1U);
    // Three lines and not four: "close" is the closing line and is dropped.
    ASSERT_EQ(bodies[0].size(), 3U);
    EXPECT_EQ(bodies[0][0], first.substr(11));
    EXPECT_EQ(bodies[0][1], second);
    EXPECT_EQ(bodies[0][2], "last");
}

// The count is the index's first line, five characters wide. Leading blanks are accepted, as in "
// 0012", but a shorter line, a letter or a blank at the end makes it unreadable, and then Count is
// 0.
TEST(SpeedFolder, JudgesTheCountLineAsTheConverterDoes) {
    struct CountCase {
        std::string Line;
        bool Readable;
        // The count has 16 bits and wraps: 70000 - 65536 = 4464, and the line still counts as
        // readable.
        std::uint16_t Count;
    };
    const CountCase cases[] = {
        {"00012", true, 12}, {" 0012", true, 12}, {"70000", true, 4464}, {"12", false, 0},
        {"0012x", false, 0}, {"0012 ", false, 0}, {"", false, 0},
    };
    Scratch scratch;
    const std::string index = (scratch.Root / "m.idx").string();
    const std::string text = (scratch.Root / "m.cnf").string();
    // These cases are about the index alone, so an empty message text is enough to open the
    // folder.
    ASSERT_TRUE(WriteWhole(text, ""));
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.Line);
        ASSERT_TRUE(WriteWhole(index, c.Line + "\r\n"));
        SpeedFolder folder;
        ASSERT_EQ(OpenSpeedFolder(index, text, folder), 0);
        EXPECT_EQ(folder.CountReadable, c.Readable);
        EXPECT_EQ(folder.Count, c.Count);
    }
}

// Opening the folder and reading the entry succeed in all these cases, damaged or not. The damage
// comes out in ReadSpeedBlock, which returns false and says what is wrong, so a caller can report
// one entry and go on to the next.
TEST(SpeedFolder, AnEntryThatPointsAtNoBlockIsAProblemNotAMessage) {
    // A block is eight header lines and then the body; the eighth line holds the number of body
    // lines, here 1. The first line takes four bytes with its CR LF, so offset 4 in the cases
    // below is the start of the second line: a line's beginning, but not a block's.
    const std::string block =
        Lines({" A", ":1", ":Conf", ":Board", "09-14-94", "01:45p", "        ", "1", "body"});
    // The five lines that follow the offset line in an index entry. Cases with a whole entry put
    // their own count line and offset in front.
    const std::string entryTail =
        Lines({std::string(25, 'F'), std::string(25, 'T'), "1      ", std::string(25, 'S'), "Y "});
    struct EntryCase {
        std::string Name;
        std::string Index;
        std::string Text;
        std::string Problem;  // empty: a message
    };
    // 2147483647 is the largest signed 32-bit number, so it parses as an offset and fails only
    // against the size of the text. The case of 100,000 colons has no line end at all and is told
    // as a text that ends inside the header.
    const EntryCase cases[] = {
        {"sound", Lines({"00001", "0"}) + entryTail, block, ""},
        {"offset no number", Lines({"00001", "x1"}) + entryTail, block,
         "the offset is not a number"},
        {"offset negative", Lines({"00001", "-5"}) + entryTail, block,
         "the offset is not a number"},
        {"offset past the end", Lines({"00001", "2147483647"}) + entryTail, block,
         "the offset lies past the end of the message text"},
        {"offset inside a block", Lines({"00001", "4"}) + entryTail, block,
         "the offset does not begin a block"},
        {"index ends inside the entry", Lines({"00001", "0", "From"}), block,
         "the index ends inside this entry"},
        {"block cut short", Lines({"00001", "0"}) + entryTail, Lines({" A", ":1"}),
         "the offset does not begin a block: the text ends inside its header"},
        {"line count no number", Lines({"00001", "0"}) + entryTail,
         Lines({" A", ":1", ":C", ":B", "", "", "", "many"}), "the offset does not begin a block"},
        {"a header line that never ends", Lines({"00001", "0"}) + entryTail,
         " A\r\n" + std::string(100000, ':'),
         "the offset does not begin a block: the text ends inside its header"},
    };
    Scratch scratch;
    const std::string index = (scratch.Root / "m.idx").string();
    const std::string text = (scratch.Root / "m.cnf").string();
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteWhole(index, c.Index));
        ASSERT_TRUE(WriteWhole(text, c.Text));
        SpeedFolder folder;
        ASSERT_EQ(OpenSpeedFolder(index, text, folder), 0);
        SpeedEntry entry;
        // Must be true even where the index stops in the middle of the entry: false is kept for
        // having no entry left, as the test of the empty index shows.
        ASSERT_TRUE(ReadSpeedEntry(folder, entry));
        MailMessage message;
        std::string problem;
        // The return value and the problem text must agree: true goes with an empty text, false
        // with a reason.
        EXPECT_EQ(ReadSpeedBlock(folder, entry, message, problem), c.Problem.empty());
        EXPECT_EQ(problem, c.Problem);
    }
}

TEST(SpeedFolder, AMissingOrEmptyIndexHasNoEntries) {
    Scratch scratch;
    const std::string text = (scratch.Root / "m.cnf").string();
    ASSERT_TRUE(WriteWhole(text, "x\r\n"));
    // The order matters: the first round needs the index not to exist, and the second one creates
    // it empty. The other way round, the file would still be there.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present);
        const std::string index = (scratch.Root / "m.idx").string();
        if (present) {
            ASSERT_TRUE(WriteWhole(index, ""));
        }
        SpeedFolder folder;
        ASSERT_EQ(OpenSpeedFolder(index, text, folder), 0);
        // An empty index is treated like a missing one. Opening still returns 0, so a caller has
        // to look at this flag to notice.
        EXPECT_TRUE(folder.IndexMissing);
        SpeedEntry entry;
        EXPECT_FALSE(ReadSpeedEntry(folder, entry));
    }
}

// A plain open of a FIFO for reading waits until somebody opens it for writing. Nobody does here,
// so a reader that waited would hang the test instead of failing it.
TEST(Readers, RefuseAFifoWithoutWaitingOnIt) {
    Scratch scratch;
    const std::string fifo = (scratch.Root / "m.cnf").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The index is sound, so the refusal can come only from the message text.
    ASSERT_TRUE(WriteWhole(scratch.Root / "m.idx", "00000\r\n"));
    SpeedFolder speed;
    EXPECT_EQ(OpenSpeedFolder((scratch.Root / "m.idx").string(), fifo, speed), PathNotRegular);
    OlxFolder olx;
    const std::string saved = (scratch.Root / "m.sav").string();
    ASSERT_EQ(mkfifo(saved.c_str(), 0644), 0);
    EXPECT_EQ(OpenOlxFolder(saved, olx), PathNotRegular);
}

// One table serves both formats, and the Speed flag picks the reader. SPEED has month-day-year
// with two digits for the year: 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079. OLX has the
// year first, in four digits. In both, a missing leading zero makes the date unreadable.
TEST(Dates, ReadTheTwoFormatsDatesAndTimes) {
    struct DateCase {
        std::string_view Text;
        bool Speed;
        bool Readable;
        MailDate Date;
    };
    // The day is checked against the month and the year: 1900 has no February 29th, since a
    // century year is a leap year only if 400 divides it, as it does 2000.
    const DateCase dates[] = {
        {"09-14-94", true, true, {1994, 9, 14}},
        {"01-01-80", true, true, {1980, 1, 1}},    // the pivot's first year
        {"12-31-79", true, true, {2079, 12, 31}},  // its last
        {"02-29-00", true, true, {2000, 2, 29}},
        {"02-29-99", true, false, {}},  // 1999 had no leap day
        {"13-01-94", true, false, {}},
        {"04-31-94", true, false, {}},
        {"--      ", true, false, {}},
        {"9-14-94 ", true, false, {}},
        {"1994-09-14", false, true, {1994, 9, 14}},
        {"1900-02-29", false, false, {}},
        {"2000-02-29", false, true, {2000, 2, 29}},
        {"1994-9-14", false, false, {}},
        {"1994/09/14", false, false, {}},
    };
    for (const DateCase& c : dates) {
        SCOPED_TRACE(c.Text);
        MailDate date;
        EXPECT_EQ(c.Speed ? ReadSpeedDate(c.Text, date) : ReadOlxDate(c.Text, date), c.Readable);
        // For text that cannot be read only the return value is tested; what the date then holds
        // is left open.
        if (c.Readable) {
            EXPECT_EQ(date.Year, c.Date.Year);
            EXPECT_EQ(date.Month, c.Date.Month);
            EXPECT_EQ(date.Day, c.Date.Day);
        }
    }
    struct TimeCase {
        std::string_view Text;
        bool Speed;
        bool Readable;
        MailTime Time;
    };
    // With p, 12 is added to the hour except at 12 itself: 01:45p is 13:45 and 12:30p stays 12:30.
    // With a, 12 becomes 0. Hour 00 is also read with a, the form the converter writes for
    // midnight, but not with p.
    const TimeCase times[] = {
        {"01:45p", true, true, {13, 45}}, {"12:30p", true, true, {12, 30}},  // noon
        {"12:30a", true, true, {0, 30}},  {"00:05a", true, true, {0, 5}},    // midnight
        {"11:59p", true, true, {23, 59}}, {"09:07a", true, true, {9, 7}},
        {"00:05p", true, false, {}},      {"13:00p", true, false, {}},
        {"01:60a", true, false, {}},      {"07:4-p", true, false, {}},
        {"01:45x", true, false, {}},      {"00:a  ", true, false, {}},
        {"13:45", false, true, {13, 45}}, {"00:00", false, true, {0, 0}},
        {"24:00", false, false, {}},      {"1:45", false, false, {}},
        {"13:45:10", false, false, {}},
    };
    for (const TimeCase& c : times) {
        SCOPED_TRACE(c.Text);
        MailTime time;
        EXPECT_EQ(c.Speed ? ReadSpeedTime(c.Text, time) : ReadOlxTime(c.Text, time), c.Readable);
        if (c.Readable) {
            EXPECT_EQ(time.Hour, c.Time.Hour);
            EXPECT_EQ(time.Minute, c.Time.Minute);
        }
    }
}

TEST(Dates, GiveWeekdaysAndDaysSinceTheEpoch) {
    EXPECT_EQ(DaysSinceEpoch({1970, 1, 1}), 0);
    // Ten years of 365 days are 3650, and the leap days of 1972 and 1976 make 3652.
    EXPECT_EQ(DaysSinceEpoch({1980, 1, 1}), 3652);
    EXPECT_EQ(DaysSinceEpoch({1969, 12, 31}), -1);
    // Weekdays count from Sunday as 0, so Wednesday is 3.
    EXPECT_EQ(Weekday({1994, 9, 14}), 3);   // a Wednesday
    EXPECT_EQ(Weekday({2000, 2, 29}), 2);   // a Tuesday
    // Four days before the epoch: a check that negative day numbers do not give a negative
    // weekday.
    EXPECT_EQ(Weekday({1969, 12, 28}), 0);  // a Sunday
}

}  // namespace

namespace {

// Fills the message with values that differ from a fresh one's, clears it and compares the whole.
// A field added to MailMessage should get such a value here too, or the comparison cannot show
// that it is cleared.
TEST(ClearMessage, LeavesNothingOfTheMessageBefore) {
    MailMessage message;
    message.File = "mail.sav";
    message.Offset = 9;
    message.Entry = 3;
    message.Read = message.Private = message.Receipt = true;
    message.DateText = message.TimeText = message.From = message.To = message.Subject = "x";
    message.Number = message.ReplyTo = message.Board = message.ConferenceName = "y";
    message.HasDate = message.HasTime = true;
    message.Date = {1994, 9, 14};
    message.Time = {13, 45};
    message.ConferenceNumber = 12;
    message.HeaderLines.push_back({"Key", "Value"});
    message.HeaderCut = message.HeaderRanIntoSeparator = message.MissingLinesAreEmpty = true;
    message.BodyBegin = message.BodyEnd = message.LongestBodyLine = 7;
    message.BodyLines = 2;
    ClearMessage(message);
    message.File.clear();  // the reader names the file of every message it reads
    EXPECT_EQ(message, MailMessage{});
}

}  // namespace
