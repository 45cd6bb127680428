// Large folders, made at test time: the message limit, long bodies, a break in a long run.
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/fixtures.h"
#include "tests/support/tested_program.h"

namespace {

// A third message makes the limit visible: with room for one, two are left over.
const std::string ThreeShortMessages =
    TwoShortMessages + "|OLX$SOM|\r\nFrom: Cy\r\nSubject: Three\r\n\r\nthird\r\nx\r\n";

// The line of a folder that ended with its counts. The caller pads both parts: the name with dots
// to eight characters, small numbers with a blank, as in " 2 message(s) to  0".
std::string Progress(std::string_view name, std::string_view counts) {
    return "Converting folder: " + std::string(name) + ", added " + std::string(counts) + ".\n";
}

}  // namespace

TEST(FolderLimit, AFolderStopsAt65535Messages) {
    std::string entries;
    // The offsets point into a MAIL.CNF that does not exist. The old entries are expected back
    // unchanged, and the new block begins at 0 in a new file.
    for (std::size_t i = 0; i < 65534; ++i) entries += Entry(i * 50, "Sender", "All", "1", "Old");
    struct LimitCase {
        std::string label;
        std::string index;
        std::string counts;
        Files after;
    };
    // One place is left at 65534, so only Ann's message is added and the total becomes 65535. With
    // 65535 already counted nothing is added, and no MAIL.CNF is made. Both runs still write their
    // progress line before error 8, but no summary.
    const LimitCase cases[] = {
        {"one message short",
         "65534\r\n" + entries,
         " 1 message(s) to 65534, for a total of 65535",
         {{"MAIL.SAV", ThreeShortMessages},
          {"MAIL.CNF", FirstShortBlock},
          {"MAIL.IDX", "65535\r\n" + entries + Entry(0, "Ann", "", "", "One")}}},
        // A count line may claim more than its entries; the count is what fills a folder.
        {"already full",
         "65535\r\n",
         " 0 message(s) to 65535, for a total of 65535",
         {{"MAIL.SAV", ThreeShortMessages}, {"MAIL.IDX", "65535\r\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        PutFiles(scratch.Root, {{"MAIL.SAV", ThreeShortMessages}, {"MAIL.IDX", c.index}});
        ExpectRun(
            RunRefolder(scratch, {"MAIL"}),
            StartOfRun(DosDirectory(scratch.Root)) + Progress("MAIL....", c.counts) + ErrorBlock(8),
            8, c.after);
        // The full folder leaves no MAIL.CNF, so there is no pair of times to compare.
        if (c.after.count("MAIL.CNF") != 0) {
            EXPECT_TRUE(SameModificationTime(scratch.Root / "MAIL.CNF", scratch.Root / "MAIL.IDX"));
        }
    }
}

// A count kept in 16 bits would turn 70,000 lines into 4,464.
TEST(LongBody, ABodyOfMoreThan65535LinesIsCountedWhole) {
    std::string lines;
    for (int i = 0; i < 70'000; ++i) lines += "line " + std::to_string(i) + "\r\n";
    // The line "end" closes the first message and is not copied, so the block counts 70,000 lines
    // and not one more. The second message shows that the conversion goes on at the right place.
    const std::string saved =
        "|OLX$SOM|\r\nFrom: Long\r\nSubject: Many lines\r\n\r\n" + lines + "end\r\n" + OneMessage;
    // With its 49 bytes of header lines the block is 828,939 bytes long, which is the offset the
    // second index entry must carry.
    const std::string longBlock =
        " A\r\n:0\r\n:\r\n:\r\n        \r\n      \r\n        \r\n70000\r\n" + lines;
    Scratch scratch;
    PutFiles(scratch.Root, {{"MAIL.SAV", saved}});
    ExpectRun(RunRefolder(scratch, {"MAIL"}),
              StartOfRun(DosDirectory(scratch.Root)) +
                  Progress("MAIL....", " 2 message(s) to  0, for a total of  2") +
                  "Converted 1 folder(s).\n",
              0,
              {{"MAIL.SAV", saved},
               {"MAIL.CNF", longBlock + OneMessageBlock},
               {"MAIL.IDX", "00002\r\n" + Entry(0, "Long", "", "", "Many lines") +
                                OneMessageEntry(longBlock.size())}});
}

// Where the break lands differs from run to run, so the test builds what a whole run would write
// and checks that each file found is a beginning of it.
TEST(Break, SigintEndsTheRunAtOnceWithCode255) {
    constexpr int Messages = 30'000;
    std::string saved;
    std::string text;
    std::string index = "00000\r\n";
    std::vector<std::size_t> blockEnds;
    for (int i = 0; i < Messages; ++i) {
        const std::string n = std::to_string(i);
        saved +=
            "|OLX$SOM|\r\nFrom: Sender\r\nSubject: Number " + n + "\r\n\r\nbody " + n + "\r\nx\r\n";
        // Must come before the block is appended, while the size of the text is still this block's
        // offset. The first block is 53 bytes long, so the second entry carries 53 and blockEnds
        // begins with 53.
        index += Entry(text.size(), "Sender", "", "", "Number " + n);
        text += " A\r\n:0\r\n:\r\n:\r\n        \r\n      \r\n        \r\n1\r\nbody " + n + "\r\n";
        blockEnds.push_back(text.size());
    }
    Scratch scratch;
    PutFiles(scratch.Root, {{"BIG.SAV", saved}});
    const std::string start = ConsoleText(StartOfRun(DosDirectory(scratch.Root)));
    ChildOptions options;
    // The break is tied to the text that comes before the folder's progress line, and the delay
    // gives the conversion time to get under way.
    options.InterruptAfter = start;
    options.InterruptDelay = std::chrono::milliseconds(200);
    const RunResult run = RunRefolder(scratch, {"BIG"}, options);

    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Errors, "");
    // A run killed by the signal itself would show as -2, so 255 means that the program caught the
    // break and ended by its own exit.
    EXPECT_EQ(run.ExitCode, 255);
    // No error block and no summary: the output stops wherever the break came.
    const std::string finished =
        start + ConsoleText("Converting folder: BIG....., added " + std::to_string(Messages) +
                            " message(s) to  0, for a total of " + std::to_string(Messages) +
                            ".\nConverted 1 folder(s).\n");
    EXPECT_EQ(run.Output.substr(0, start.size()), start);
    EXPECT_EQ(finished.substr(0, run.Output.size()), run.Output);
    // A run that finishes before the break fails here, so the number of messages has to outlast
    // the delay.
    EXPECT_LT(run.Output.size(), finished.size());

    // Only this folder's files, each a beginning of what a whole run would write.
    for (const auto& [name, bytes] : run.After) {
        EXPECT_TRUE(name == "BIG.SAV" || name == "BIG.CNF" || name == "BIG.IDX" ||
                    name == "BIG.TMP")
            << "unexpected " << name;
    }
    // These two are fatal, because at() below would throw for a missing name.
    ASSERT_EQ(run.After.count("BIG.SAV"), 1U);
    ASSERT_EQ(run.After.count("BIG.IDX"), 1U);
    EXPECT_EQ(run.After.at("BIG.SAV"), saved);
    const std::string& gotIndex = run.After.at("BIG.IDX");
    EXPECT_EQ(index.substr(0, gotIndex.size()), gotIndex);
    // Seven bytes are the count line "00000" with its line end, the least an index may hold. The
    // check also keeps the subtraction below from wrapping.
    ASSERT_GE(gotIndex.size(), 7U);
    EXPECT_EQ(gotIndex.substr(gotIndex.size() - 2), "\r\n");
    // The break may come before the first block is written. The missing file then counts as empty,
    // which is a beginning of any text.
    const std::string gotText = run.After.count("BIG.CNF") != 0 ? run.After.at("BIG.CNF") : "";
    EXPECT_EQ(text.substr(0, gotText.size()), gotText);
    // Every entry written points at a block written whole.
    std::size_t entryCount = 0;
    // This is the last line of an entry and matches nowhere else in these entries, so an entry cut
    // short at the end is not counted.
    for (auto at = gotIndex.find("Y \r\n"); at != std::string::npos;
         at = gotIndex.find("Y \r\n", at + 1)) {
        ++entryCount;
    }
    // With no entry the index below would wrap. With two, the text must reach blockEnds[1], which
    // is 106; it may be longer, as a block can be written before its entry.
    if (entryCount > 0) {
        EXPECT_GE(gotText.size(), blockEnds[entryCount - 1]);
    }
}
