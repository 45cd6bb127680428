// refolder-mail on damaged and hostile folders: an error naming the file and the offset, never
// a crash, a hang, quadratic time or memory that grows with the damage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/mail_e2e/mail_support.h"

namespace {

// One index entry of six lines. Everything but the offset takes 96 bytes, line ends included, so
// Entry("0") is 97 bytes long. The byte positions expected in the tests below are built from this.
std::string Entry(std::string_view offset) {
    return std::string(offset) + "\r\n" + std::string(25, 'F') + "\r\n" + std::string(25, 'T') +
           "\r\n1      \r\n" + std::string(25, 'S') + "\r\nY \r\n";
}

// A block whose line count runs far past its text.
const std::string LongCountBlock =
    " A\r\n:1\r\n:Conf\r\n:Board\r\n09-14-94\r\n01:45p\r\n        \r\n2000000000\r\nonly line\r\n";

// The worst case for a reader that walks the body for each entry: 65,535 entries, the most a
// 16-bit count can hold, at one block that claims two thousand million lines. The time limit fails
// the test if the work follows the claim.
TEST(MailBadInput, SixtyFiveThousandEntriesAtOneBlockListInLinearTime) {
    Scratch scratch;
    std::string index = "65535\r\n";
    for (int i = 0; i < 65535; ++i) index += Entry("0");
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.idx", index));
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.cnf", LongCountBlock));
    ChildOptions options;
    options.Timeout = std::chrono::seconds(30);
    const MailRun run = RunMail(scratch, {"list", "--json", "mail.idx"}, options);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Errors, "");
    // The last entry must be listed too, so the run did not stop early.
    EXPECT_NE(run.Output.find("{\"entry\": 65535, \"offset\": 0,"), std::string::npos);
}

// A count larger than the text is no error: the body ends where the text ends, and the status is
// 0. Raw output keeps the CR LF of the file, while JSON gives the line end as an escaped LF.
TEST(MailBadInput, ABodyCountedPastItsTextEndsWithTheText) {
    Scratch scratch;
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.idx", "00001\r\n" + Entry("0")));
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.cnf", LongCountBlock));
    ChildOptions options;
    options.Timeout = std::chrono::seconds(30);
    const MailRun raw = RunMail(scratch, {"show", "--raw", "mail.idx", "1"}, options);
    ExpectMail(raw, "only line\r\n", "", 0);
    const MailRun json = RunMail(scratch, {"show", "--json", "mail.idx", "1"}, options);
    EXPECT_EQ(json.ExitCode, 0);
    EXPECT_NE(json.Output.find("\"body\": \"only line\\n\""), std::string::npos);
}

// The positions are where each bad entry begins in the index: 7 bytes of count line and 97 for the
// first entry make 104, 106 more for the ten-digit offset make 210, and another 97 make 307.
// Offset 3 is the LF that ends the block's first line.
TEST(MailBadInput, EntriesThatPointAtNoBlockAreProblemsWithTheirPlace) {
    Scratch scratch;
    const std::string block =
        " A\r\n:1\r\n:C\r\n:B\r\n09-14-94\r\n01:45p\r\n        \r\n1\r\nbody\r\n";
    ASSERT_TRUE(
        WriteWhole(scratch.Root / "mail.idx",
                   "00004\r\n" + Entry("0") + Entry("2147483647") + Entry("x") + Entry("3")));
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.cnf", block));
    const MailRun run = RunMail(scratch, {"list", "mail.idx"});
    EXPECT_EQ(run.ExitCode, 1);
    // The sound entry is still listed, though the three others make the status 1.
    EXPECT_EQ(run.Output,
              "mail.idx:\n"
              "    1    1994-09-14 13:45 FFFFFFFFFFFFFFF TTTTTTTTTTTTTTT SSSSSSSSSSSSSSSSSSSSS\n");
    EXPECT_EQ(run.Errors,
              "refolder-mail: mail.idx: at byte 104: entry 2: the offset lies past the end of the "
              "message text\n"
              "refolder-mail: mail.idx: at byte 210: entry 3: the offset is not a number\n"
              "refolder-mail: mail.idx: at byte 307: entry 4: the offset does not begin a block\n");
}

// The two directions differ. Too few entries may mean lost mail and give status 1, placed at byte
// 104, where the index ends. Entries beyond the count bring only a note, with status 0.
TEST(MailBadInput, ACountBehindOrAheadOfTheEntriesIsSaid) {
    Scratch scratch;
    const std::string block =
        " A\r\n:1\r\n:C\r\n:B\r\n09-14-94\r\n01:45p\r\n        \r\n1\r\nbody\r\n";
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.cnf", block));
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.idx", "00003\r\n" + Entry("0")));
    const MailRun ahead = RunMail(scratch, {"list", "mail.idx"});
    EXPECT_EQ(ahead.ExitCode, 1);
    EXPECT_EQ(
        ahead.Errors,
        "refolder-mail: mail.idx: at byte 104: the count says 3 messages, the index holds 1\n");
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.idx", "00001\r\n" + Entry("0") + Entry("0")));
    const MailRun behind = RunMail(scratch, {"list", "mail.idx"});
    EXPECT_EQ(behind.ExitCode, 0);
    EXPECT_EQ(behind.Errors,
              "refolder-mail: mail.idx: 1 entries stand behind the index's count: SPEED does not "
              "show them\n");
}

TEST(MailBadInput, AFifoOrADeviceIsRefusedWithoutWaiting) {
    if (MailHost() != "posix") GTEST_SKIP() << "FIFOs and device links are the POSIX host's";
    Scratch scratch;
    ASSERT_EQ(mkfifo((scratch.Root / "fifo.sav").c_str(), 0644), 0);
    // /dev/zero never ends, so reading it as a folder would not finish. The link has a folder
    // file's name, which means the refusal must come from what it points to.
    std::filesystem::create_symlink("/dev/zero", scratch.Root / "zero.cnf");
    ChildOptions options;
    options.Timeout = std::chrono::seconds(20);
    // Both go into one run: the first refusal must not keep the second file from being reported.
    const MailRun run = RunMail(scratch, {"list", "fifo.sav", "zero.cnf"}, options);
    ExpectMail(run, "",
               "refolder-mail: fifo.sav: at byte 0: not a regular file\n"
               "refolder-mail: zero.cnf: at byte 0: not a regular file\n",
               1);
}

}  // namespace
