// Folders that convert: the message text file and the index, byte for byte.
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/fixtures.h"
#include "tests/support/tested_program.h"

namespace {

// Three messages behind a preamble: the first with every field, the second private and read
// with a long subject, an empty board name and no conference, the third read with no board
// at all, its last body line the end of the file.
const std::string ThreeMessages =
    "Saved by OLX\r\n"
    "|OLX$SOM|\r\n"
    "BBS: Night Owl BBS\r\n"
    "Conference: 12,General\r\n"
    "Number: 1234\r\n"
    "Reply-to: 1200\r\n"
    "Private: No\r\n"
    "Date: 1994-09-14,13:45\r\n"
    "From: Ann Example\r\n"
    "To: Bob Sample\r\n"
    "Subject: First light\r\n"
    "Flags: Replied\r\n"
    "\r\n"
    "Hello Bob,\r\n"
    "the first body.\r\n"
    "Ann\r\n"
    "|OLX$SOM|\r\n"
    "BBS: \r\n"
    "Number: 1235\r\n"
    "Private: Yes\r\n"
    "Date: 1994-09-15,09:07\r\n"
    "From: Bob Sample\r\n"
    "To: Ann Example\r\n"
    "Subject: A subject that runs well past 25 chars\r\n"
    "Flags: Read\r\n"
    "\r\n"
    "Second body, one line.\r\n"
    "Bob\r\n"
    "|OLX$SOM|\r\n"
    "Number: 1236\r\n"
    "Private: No\r\n"
    "Date: 1994-09-16,00:05\r\n"
    "From: Carl Third\r\n"
    "To: All\r\n"
    "Subject: Third\r\n"
    "Flags: Read, Replied\r\n"
    "\r\n"
    "b1\r\n"
    "b2\r\n"
    "b3\r\n";

// What ThreeMessages must turn into, one block per message. The mark before A joins two facts:
// blank is public and unread, + private and read, - public and read; a Replied flag alone leaves
// the blank. 13:45 becomes 01:45p while 00:05 stays 00:05a, and a missing conference gives 0 with
// an empty name. The number before the text counts the lines that follow it, and the last body
// line is dropped: b1, b2, b3 give 2. The long subject's own line is counted too, so the second
// block also says 2 with one body line.
const std::string ThreeBlocks[] = {
    " A\r\n"
    ":12\r\n"
    ":General\r\n"
    ":Night Owl BBS\r\n"
    "09-14-94\r\n"
    "01:45p\r\n"
    "1200    \r\n"
    "2\r\n"
    "Hello Bob,\r\n"
    "the first body.\r\n",

    "+A\r\n"
    ":0\r\n"
    ":\r\n"
    ":\r\n"
    "09-15-94\r\n"
    "09:07a\r\n"
    "        \r\n"
    "2\r\n"
    "\xFF@SUBJECT:A subject that runs well past 25 chars                      N\r\n"
    "Second body, one line.\r\n",

    "-A\r\n"
    ":0\r\n"
    ":\r\n"
    ":\r\n"
    "09-16-94\r\n"
    "00:05a\r\n"
    "        \r\n"
    "2\r\n"
    "b1\r\n"
    "b2\r\n",
};

// The three entries, the first block at offset.
std::string ThreeEntries(std::size_t offset) {
    // An entry points at the first byte of its block, so each offset is the previous one plus the
    // size of the previous block.
    const std::size_t second = offset + ThreeBlocks[0].size();
    const std::size_t third = second + ThreeBlocks[1].size();
    // Names and subjects are filled with blanks to 25 characters and cut there, which is why the
    // second subject ends after "well " here while its block carries it whole. The message number
    // is filled to seven; the offset is not filled.
    return std::to_string(offset) +
           "\r\n"
           "Ann Example              \r\n"
           "Bob Sample               \r\n"
           "1234   \r\n"
           "First light              \r\n"
           "Y \r\n" +
           std::to_string(second) +
           "\r\n"
           "Bob Sample               \r\n"
           "Ann Example              \r\n"
           "1235   \r\n"
           "A subject that runs well \r\n"
           "Y \r\n" +
           std::to_string(third) +
           "\r\n"
           "Carl Third               \r\n"
           "All                      \r\n"
           "1236   \r\n"
           "Third                    \r\n"
           "Y \r\n";
}

// Must stay below ThreeBlocks: globals in one source file are initialised from top to bottom, and
// this one reads the finished array.
const std::string AllThreeBlocks = ThreeBlocks[0] + ThreeBlocks[1] + ThreeBlocks[2];

// The caller passes the name as the program prints it, in upper case with dots up to eight
// characters, and the counts with their own leading blanks, as each number is at least two wide.
std::string Progress(std::string_view name, std::string_view counts) {
    return "Converting folder: " + std::string(name) + ", added " + std::string(counts) + ".\n";
}

const std::string OneFolder = "Converted 1 folder(s).\n";

}  // namespace

// With neither output file there, counting and offsets both start at 0, and the saved folder
// itself must come through unchanged.
TEST(Conversion, ConvertsAFolderForTheFirstTime) {
    Scratch scratch;
    PutFiles(scratch.Root, {{"MAIL.SAV", ThreeMessages}});
    ExpectRun(RunRefolder(scratch, {"MAIL"}),
              StartOfRun(DosDirectory(scratch.Root)) +
                  Progress("MAIL....", " 3 message(s) to  0, for a total of  3") + OneFolder,
              0,
              {{"MAIL.SAV", ThreeMessages},
               {"MAIL.CNF", AllThreeBlocks},
               {"MAIL.IDX", "00003\r\n" + ThreeEntries(0)}});
    // The pair must share one modification time, a condition the comparison of contents cannot
    // show.
    EXPECT_TRUE(SameModificationTime(scratch.Root / "MAIL.CNF", scratch.Root / "MAIL.IDX"));
}

// The same messages are added a second time: nothing is matched against what the folder already
// holds.
TEST(Conversion, ConvertingAgainAddsBehindWhatIsThere) {
    Scratch scratch;
    PutFiles(scratch.Root, {{"MAIL.SAV", ThreeMessages}});
    (void)RunRefolder(scratch, {"MAIL"});
    // The old entries stay as they were, and the new ones start at the size of the old text, where
    // the second copy of the blocks begins.
    ExpectRun(RunRefolder(scratch, {"MAIL"}),
              StartOfRun(DosDirectory(scratch.Root)) +
                  Progress("MAIL....", " 3 message(s) to  3, for a total of  6") + OneFolder,
              0,
              {{"MAIL.SAV", ThreeMessages},
               {"MAIL.CNF", AllThreeBlocks + AllThreeBlocks},
               {"MAIL.IDX", "00006\r\n" + ThreeEntries(0) + ThreeEntries(AllThreeBlocks.size())}});
    EXPECT_TRUE(SameModificationTime(scratch.Root / "MAIL.CNF", scratch.Root / "MAIL.IDX"));
}

// An old text file is cut at a Ctrl-Z only when that byte is among the last 128 and no line end
// follows it. Otherwise every old byte stays and the new block goes behind it.
TEST(Conversion, AddsBehindAnEndOfFileCtrlZOnly) {
    const std::string lines = "a line of older mail\r\nand one more of them\r\n";
    struct CtrlZCase {
        std::string label;
        std::string old;
        std::size_t kept;  // the bytes of old that stay in front of the new block
    };
    // In the padded case the cut falls at the first of the four marks, leaving the 5 bytes of
    // "old" and its line end. With 127 bytes behind it the mark is the 128th from the end and is
    // cut; with 128 behind it, it is the 129th, and all 5 + 1 + 128 = 134 bytes stay. In the case
    // with two marks only the last byte goes, since the earlier mark is 180 bytes from the end.
    const CtrlZCase cases[] = {
        {"ends in Ctrl-Z", "old\r\n\x1A", 5},
        {"Ctrl-Z padding", "old\r\n\x1A\x1A\x1A\x1A", 5},
        {"Ctrl-Z and bytes with no line end", "old\r\n\x1A" + std::string("junk"), 5},
        {"one at the end and one further back",
         "old\r\n\x1A\r\n" + lines + lines + lines + lines + "\x1A", 8 + 4 * lines.size()},
        {"128th byte from the end", "old\r\n\x1A" + std::string(127, 'x'), 5},
        {"129th byte from the end", "old\r\n\x1A" + std::string(128, 'x'), 134},
        {"inside a line", "old \x1A text\r\n", 12},
        {"no Ctrl-Z", "old\r\n", 5},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        PutFiles(scratch.Root, {{"MAIL.SAV", OneMessage}, {"MAIL.CNF", c.old}});
        // No index is there, so the count starts at 0 even where old text exists; only the offset
        // in the entry reflects the bytes kept.
        ExpectRun(RunRefolder(scratch, {"MAIL"}),
                  StartOfRun(DosDirectory(scratch.Root)) +
                      Progress("MAIL....", " 1 message(s) to  0, for a total of  1") + OneFolder,
                  0,
                  {{"MAIL.SAV", OneMessage},
                   {"MAIL.CNF", c.old.substr(0, c.kept) + OneMessageBlock},
                   {"MAIL.IDX", "00001\r\n" + OneMessageEntry(c.kept)}});
    }
}

TEST(Conversion, NeverCutsAtACtrlZThatLinesFollow) {
    // One Ctrl-Z inside the last 128 bytes and one just outside them, both inside text: cutting
    // at the first would let the second into the window on the next open, and the header lines
    // just written would go with it.
    std::string tail = "text \x1A inside\r\n";
    // The first line is 15 bytes, so 111 dots and a line end bring the tail to exactly 128.
    tail += std::string(128 - tail.size() - 2, '.') + "\r\n";
    const std::string old = "earlier mail\r\n\x1A" + tail;
    // Guards the set-up: find returns the outer Ctrl-Z, which must be one byte too far back to be
    // seen. If the tail changed length, the test could pass without trying the case it is meant
    // for.
    ASSERT_EQ(old.size() - old.find('\x1A'), 129U);
    const std::string blocks = FirstShortBlock + SecondShortBlock;

    Scratch scratch;
    PutFiles(scratch.Root, {{"MAIL.SAV", TwoShortMessages}, {"MAIL.CNF", old}});
    ExpectRun(RunRefolder(scratch, {"MAIL"}),
              StartOfRun(DosDirectory(scratch.Root)) +
                  Progress("MAIL....", " 2 message(s) to  0, for a total of  2") + OneFolder,
              0,
              {{"MAIL.SAV", TwoShortMessages},
               {"MAIL.CNF", old + blocks},
               {"MAIL.IDX", "00002\r\n" + TwoShortEntries(old.size())}});
    // The second run sees a file end moved by the first run's blocks. Its entries start at
    // old.size() + blocks.size(), which holds only if neither run cut anything.
    ExpectRun(RunRefolder(scratch, {"MAIL"}),
              StartOfRun(DosDirectory(scratch.Root)) +
                  Progress("MAIL....", " 2 message(s) to  2, for a total of  4") + OneFolder,
              0,
              {{"MAIL.SAV", TwoShortMessages},
               {"MAIL.CNF", old + blocks + blocks},
               {"MAIL.IDX", "00004\r\n" + TwoShortEntries(old.size()) +
                                TwoShortEntries(old.size() + blocks.size())}});
}

// The old total is taken from the count line, not from the entries present, and the new entries go
// behind the last old one whatever that line says.
TEST(Conversion, AddsEntriesBehindTheIndexAndRecountsIt) {
    std::string entries;
    for (int i = 0; i < 12; ++i) {
        // The offsets are only filler within the 120 bytes of old text; old entries must be
        // carried over as they are.
        entries += Entry(i * 10, "Sender " + std::to_string(i), "Reader", std::to_string(i),
                         "Subject " + std::to_string(i));
    }
    const std::string oldText(120, 'o');
    struct CountCase {
        std::string countLine;
        std::string end;  // behind the entries
        // The part of the progress line from the old count to the new total.
        std::string counts;
        std::string newCount;
    };
    // 65547 is 65536 + 11, so the run reports 11 and writes 00013, although twelve old entries are
    // in the file and all of them stay. The new count line is filled with zeros to five digits,
    // even where the old one had blanks.
    const CountCase cases[] = {
        {"00012", "", "12, for a total of 14", "00014"},
        {" 0012", "", "12, for a total of 14", "00014"},      // leading blanks are skipped
        {"00012", "\x1A", "12, for a total of 14", "00014"},  // an end-of-file mark goes
        {"65547", "", "11, for a total of 13", "00013"},      // five digits cut to 16 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.countLine + c.end);
        Scratch scratch;
        PutFiles(scratch.Root, {{"MAIL.SAV", TwoShortMessages},
                                {"MAIL.CNF", oldText},
                                {"MAIL.IDX", c.countLine + "\r\n" + entries + c.end}});
        // c.end is left out of the expected index: the new entries must directly follow the old
        // ones.
        ExpectRun(RunRefolder(scratch, {"MAIL"}),
                  StartOfRun(DosDirectory(scratch.Root)) +
                      Progress("MAIL....", " 2 message(s) to " + c.counts) + OneFolder,
                  0,
                  {{"MAIL.SAV", TwoShortMessages},
                   {"MAIL.CNF", oldText + FirstShortBlock + SecondShortBlock},
                   {"MAIL.IDX", c.newCount + "\r\n" + entries + TwoShortEntries(oldText.size())}});
    }
}

// Dropping the last body line must not go wrong when there is none: the block then says 0 lines,
// and the message beside it keeps its own text.
TEST(Conversion, AMessageWithNoBodyConvertsOnItsOwn) {
    // Fields absent from the header still take their place: eight blanks for the date, six for the
    // time and eight for the reply number. The body line "close" is the dropped last one.
    const std::string fullBlock =
        " A\r\n:0\r\n:\r\n:\r\n        \r\n      \r\n        \r\n1\r\nbody\r\n";
    const std::string emptyBlock = " A\r\n:0\r\n:\r\n:\r\n        \r\n      \r\n        \r\n0\r\n";
    struct EmptyCase {
        std::string label;
        std::string saved;
        std::string text;
        std::string index;
    };
    // Both orders are tried, so the offset of the second entry shows the size of each block: 45
    // bytes for the empty one, 51 for the full one. In the second case the closing separator has
    // no header behind it and starts no third message, so the total stays 2.
    const EmptyCase cases[] = {
        {"separator right after the header",
         "|OLX$SOM|\r\nFrom: Ann\r\nSubject: Empty\r\n\r\n"
         "|OLX$SOM|\r\nFrom: Bob\r\nSubject: Full\r\n\r\nbody\r\nclose\r\n",
         emptyBlock + fullBlock,
         Entry(0, "Ann", "", "", "Empty") + Entry(emptyBlock.size(), "Bob", "", "", "Full")},
        {"separator as the last line",
         "|OLX$SOM|\r\nFrom: Ann\r\nSubject: Full\r\n\r\nbody\r\nclose\r\n"
         "|OLX$SOM|\r\nFrom: Bob\r\nSubject: Empty\r\n\r\n|OLX$SOM|\r\n",
         fullBlock + emptyBlock,
         Entry(0, "Ann", "", "", "Full") + Entry(fullBlock.size(), "Bob", "", "", "Empty")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        PutFiles(scratch.Root, {{"MAIL.SAV", c.saved}});
        ExpectRun(
            RunRefolder(scratch, {"MAIL"}),
            StartOfRun(DosDirectory(scratch.Root)) +
                Progress("MAIL....", " 2 message(s) to  0, for a total of  2") + OneFolder,
            0, {{"MAIL.SAV", c.saved}, {"MAIL.CNF", c.text}, {"MAIL.IDX", "00002\r\n" + c.index}});
    }
}

// New files take the stem as the saved folder spells it and an extension in the case of its
// extension, so Mail.sav gives Mail.cnf. The argument is upper case throughout, which shows that
// the spelling comes from the disk and not from the command line.
TEST(Conversion, SpellsNewFilesLikeTheSavedFolder) {
    struct SpellingCase {
        std::string label;
        Files before;
        Files after;
    };
    // In the last case the new index follows mail.sav, not the MAIL.CNF that was already there.
    // Its entry starts at 5, behind the old line.
    const SpellingCase cases[] = {
        {"lower case",
         {{"mail.sav", OneMessage}},
         {{"mail.sav", OneMessage},
          {"mail.cnf", OneMessageBlock},
          {"mail.idx", "00001\r\n" + OneMessageEntry(0)}}},
        {"upper case",
         {{"MAIL.SAV", OneMessage}},
         {{"MAIL.SAV", OneMessage},
          {"MAIL.CNF", OneMessageBlock},
          {"MAIL.IDX", "00001\r\n" + OneMessageEntry(0)}}},
        {"mixed case",
         {{"Mail.sav", OneMessage}},
         {{"Mail.sav", OneMessage},
          {"Mail.cnf", OneMessageBlock},
          {"Mail.idx", "00001\r\n" + OneMessageEntry(0)}}},
        {"an existing file keeps its own spelling",
         {{"mail.sav", OneMessage}, {"MAIL.CNF", "old\r\n"}},
         {{"mail.sav", OneMessage},
          {"MAIL.CNF", "old\r\n" + OneMessageBlock},
          {"mail.idx", "00001\r\n" + OneMessageEntry(5)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        PutFiles(scratch.Root, c.before);
        ExpectRun(RunRefolder(scratch, {"MAIL"}),
                  StartOfRun(DosDirectory(scratch.Root)) +
                      Progress("MAIL....", " 1 message(s) to  0, for a total of  1") + OneFolder,
                  0, c.after);
    }
}

// Without a separator the whole saved file is preamble. The run still succeeds and counts a
// converted folder, but the bytes of both output files stay the same and only the index's date
// changes.
TEST(Conversion, AFolderWithNoMessageKeepsItsIndexAndDatesIt) {
    const std::string saved = "a preamble\r\nand no separator\r\n";
    const std::string index = "00001\r\n" + OneMessageEntry(0);
    Scratch scratch;
    PutFiles(scratch.Root,
             {{"MAIL.SAV", saved}, {"MAIL.CNF", OneMessageBlock}, {"MAIL.IDX", index}});
    // A time long past, with a fraction of a second, cannot be mistaken for the time of the run,
    // so the index can have it only by copying it from the text file.
    SetModificationTime(scratch.Root / "MAIL.CNF", 1'000'000'000, 123'456'789);
    ExpectRun(RunRefolder(scratch, {"MAIL"}),
              StartOfRun(DosDirectory(scratch.Root)) +
                  Progress("MAIL....", " 0 message(s) to  1, for a total of  1") + OneFolder,
              0, {{"MAIL.SAV", saved}, {"MAIL.CNF", OneMessageBlock}, {"MAIL.IDX", index}});
    struct stat info {};
    // Fatal on failure, because the checks below would otherwise read a structure that was never
    // filled.
    ASSERT_EQ(stat((scratch.Root / "MAIL.IDX").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'000'000'000);
    // The fraction is compared at the precision the file system keeps, as not every one stores
    // whole nanoseconds.
    EXPECT_EQ(info.st_mtim.tv_nsec, AtFileTimeGrain(123'456'789));
    // The index was just found to have the date set above, so this also shows that the run left
    // the text file's date alone.
    EXPECT_TRUE(SameModificationTime(scratch.Root / "MAIL.CNF", scratch.Root / "MAIL.IDX"));
}

// Zero messages on a first run create an index holding just its count line, and no message text
// file. A separator with no header behind it counts as no message, like a preamble alone.
TEST(Conversion, AFirstFolderWithNoMessageGetsAnEmptyIndexOnly) {
    for (const std::string saved : {"", "only a preamble\r\n", "|OLX$SOM|\r\n"}) {
        SCOPED_TRACE(saved);
        Scratch scratch;
        PutFiles(scratch.Root, {{"MAIL.SAV", saved}});
        // Taken before the run, so that it is a lower bound for the date of the new index.
        const std::time_t started = std::time(nullptr);
        ExpectRun(RunRefolder(scratch, {"MAIL"}),
                  StartOfRun(DosDirectory(scratch.Root)) +
                      Progress("MAIL....", " 0 message(s) to  0, for a total of  0") + OneFolder,
                  0, {{"MAIL.SAV", saved}, {"MAIL.IDX", "00000\r\n"}});
        // No message text file to take a date from: the index keeps the date of its making.
        struct stat info {};
        ASSERT_EQ(stat((scratch.Root / "MAIL.IDX").c_str(), &info), 0);
        // Two seconds of slack, since a file system may store times more coarsely than the clock
        // read above and round them down.
        EXPECT_GE(info.st_mtim.tv_sec, started - 2);
    }
}

// Counts and offsets start afresh for each folder: BETA begins at 0 although three messages were
// converted just before it.
TEST(Conversion, TwoFoldersInOneRunStayApart) {
    const std::string privateUnread =
        "|OLX$SOM|\r\nFrom: Dora\r\nPrivate: Yes\r\nSubject: Secret\r\n\r\nhush\r\nend\r\n";
    // The fourth mark, * for private and unread, which the three shared messages do not cover.
    const std::string privateBlock =
        "*A\r\n:0\r\n:\r\n:\r\n        \r\n      \r\n        \r\n1\r\nhush\r\n";
    Scratch scratch;
    PutFiles(scratch.Root, {{"BETA.SAV", privateUnread}, {"alpha.sav", ThreeMessages}});
    // The pattern reaches alpha.sav as well, and ALPHA must come first. Sorting the names by their
    // bytes on disk would put BETA ahead, as capitals sort before small letters. Each pair of new
    // files follows the spelling of its own saved folder.
    ExpectRun(RunRefolder(scratch, {"*.SAV"}),
              StartOfRun(DosDirectory(scratch.Root)) +
                  Progress("ALPHA...", " 3 message(s) to  0, for a total of  3") +
                  Progress("BETA....", " 1 message(s) to  0, for a total of  1") +
                  "Converted 2 folder(s).\n",
              0,
              {{"alpha.sav", ThreeMessages},
               {"alpha.cnf", AllThreeBlocks},
               {"alpha.idx", "00003\r\n" + ThreeEntries(0)},
               {"BETA.SAV", privateUnread},
               {"BETA.CNF", privateBlock},
               {"BETA.IDX", "00001\r\n" + Entry(0, "Dora", "", "", "Secret")}});
    // Each index must match its own text file, so the dates are checked pair by pair.
    EXPECT_TRUE(SameModificationTime(scratch.Root / "alpha.cnf", scratch.Root / "alpha.idx"));
    EXPECT_TRUE(SameModificationTime(scratch.Root / "BETA.CNF", scratch.Root / "BETA.IDX"));
}
