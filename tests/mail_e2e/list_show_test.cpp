// refolder-mail list and show on the bundled example, converted and not, and its usage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/mail_e2e/mail_support.h"

namespace {

// Runs refolder-mail on the bundled example folder and compares standard output, standard error
// and the exit code with fixed texts. A test makes its own scratch directory, fills it with
// PutExample where it needs folders, and hands the captured run to ExpectMail or checks its fields
// one by one. The listing tests share these four rows. The expected exit codes are 0 for success,
// 1 for a problem met while working on folders and 2 for a command line that is refused.
constexpr std::string_view ExampleRows =
    "    1    1994-09-14 13:45 Alice Example   All             Moving my offline mai\n"
    "    2 RP 1994-09-15 09:07 Bob Sample      Alice Example   Re: Moving my mail\n"
    "    3\n"
    "    4 R  1994-09-16 23:59 Sysop           All             Backup tonight\n";

// Three files are named but two headings are expected: mail.idx and mail.cnf are two halves of one
// converted folder, listed once under the half named first. Using the same rows for both formats
// is what proves that the conversion lost nothing that a listing shows.
TEST(MailList, ListsBothFormatsOfTheExampleAlike) {
    Scratch scratch;
    PutExample(scratch);
    const Files before = TakeSnapshot(scratch.Root);
    const MailRun run = RunMail(scratch, {"list", "mail.sav", "mail.idx", "mail.cnf"});
    ExpectMail(run,
               "mail.sav:\n" + std::string(ExampleRows) + "mail.idx:\n" + std::string(ExampleRows),
               "", 0);
    // The snapshot holds every path with its contents, so a file added, removed or altered by the
    // listing would fail here.
    EXPECT_EQ(run.After, before);  // nothing written
}

// Naming the .cnf half alone is enough to list the folder, and a single folder still stands inside
// the folders array.
TEST(MailList, GivesOneJsonDocument) {
    Scratch scratch;
    PutExample(scratch);
    const MailRun run = RunMail(scratch, {"list", "--json", "mail.cnf"});
    // The JSON keeps what the rows leave out. The subject is whole here, while the row cuts it to
    // 21 characters, "Moving my offline mai". Dates appear both as stored and as converted:
    // "01:45p" gives 13:45 and "11:59p" gives 23:59. Entry 3 has no header, so its date and time
    // are null while their texts are empty strings. Read and private together are the RP of row 2.
    ExpectMail(
        run,
        "{\"folders\": [\n"
        "  {\"path\": \"mail.cnf\", \"format\": \"speed\", \"name\": \"mail\", \"messages\": [\n"
        "    {\"entry\": 1, \"offset\": 0, \"read\": false, \"private\": false, \"date\": "
        "\"1994-09-14\", \"time\": \"13:45\", \"date_text\": \"09-14-94\", \"time_text\": "
        "\"01:45p\", \"from\": \"Alice Example\", \"to\": \"All\", \"subject\": \"Moving my "
        "offline mail from OLX to SPEED 1.40\", \"number\": \"4711\", \"reply_to\": \"\", "
        "\"board\": \"Harbour Lights BBS\", \"conference_number\": 12, \"conference_name\": "
        "\"Offline Readers\", \"lines\": 6, \"receipt\": false},\n"
        "    {\"entry\": 2, \"offset\": 292, \"read\": true, \"private\": true, \"date\": "
        "\"1994-09-15\", \"time\": \"09:07\", \"date_text\": \"09-15-94\", \"time_text\": "
        "\"09:07a\", \"from\": \"Bob Sample\", \"to\": \"Alice Example\", \"subject\": \"Re: "
        "Moving my mail\", \"number\": \"4712\", \"reply_to\": \"4711\", \"board\": \"Harbour "
        "Lights BBS\", \"conference_number\": 12, \"conference_name\": \"Offline Readers\", "
        "\"lines\": 6, \"receipt\": false},\n"
        "    {\"entry\": 3, \"offset\": 468, \"read\": false, \"private\": false, \"date\": null, "
        "\"time\": null, \"date_text\": \"\", \"time_text\": \"\", \"from\": \"\", \"to\": \"\", "
        "\"subject\": \"\", \"number\": \"\", \"reply_to\": \"\", \"board\": \"\", "
        "\"conference_number\": 0, \"conference_name\": \"\", \"lines\": 1, \"receipt\": false},\n"
        "    {\"entry\": 4, \"offset\": 560, \"read\": true, \"private\": false, \"date\": "
        "\"1994-09-16\", \"time\": \"23:59\", \"date_text\": \"09-16-94\", \"time_text\": "
        "\"11:59p\", \"from\": \"Sysop\", \"to\": \"All\", \"subject\": \"Backup tonight\", "
        "\"number\": \"98\", \"reply_to\": \"\", \"board\": \"Harbour Lights BBS\", "
        "\"conference_number\": 3, \"conference_name\": \"Sysop News\", \"lines\": 1, \"receipt\": "
        "false}\n"
        "  ], \"problems\": []}\n"
        "]}\n",
        "", 0);
}

// The argument 2 is the message's place in the folder, not the number it carries, which is 4712
// here. The folder is named by its .idx half this time, and the heading repeats that name.
TEST(MailShow, ShowsTheMessagesAskedFor) {
    Scratch scratch;
    PutExample(scratch);
    const MailRun run = RunMail(scratch, {"show", "mail.idx", "2"});
    // A blank line parts the header from the body. The body's lines are expected with a bare LF,
    // unlike the CR LF that the raw form gives.
    ExpectMail(run,
               "Folder:     mail.idx\n"
               "Message:    2\n"
               "From:       Bob Sample\n"
               "To:         Alice Example\n"
               "Subject:    Re: Moving my mail\n"
               "Date:       1994-09-15 09:07\n"
               "Number:     4712\n"
               "Reply-to:   4711\n"
               "Board:      Harbour Lights BBS\n"
               "Conference: 12 Offline Readers\n"
               "Status:     read, private\n"
               "\n"
               "Alice,\n"
               "\n"
               "I did it last week with refolder; it took a minute.\n"
               "Mail me if you get stuck.\n"
               "\n"
               "Bob\n",
               "", 0);
}

// Entry 3 suits this test because it has no header lines, so the whole output is one line of body.
// The CR LF must survive, and both formats must give the same bytes.
TEST(MailShow, RawGivesTheBodysBytesAsTheyStand) {
    Scratch scratch;
    PutExample(scratch);
    const std::string body = "This note was saved without any header lines.\r\n";
    ExpectMail(RunMail(scratch, {"show", "--raw", "mail.cnf", "3"}), body, "", 0);
    ExpectMail(RunMail(scratch, {"show", "--raw", "mail.sav", "3"}), body, "", 0);
}

// The example holds four messages, so 9 is a well-formed number with nothing behind it. That is a
// problem with exit code 1, whereas the number 0 is refused as usage with exit code 2.
TEST(MailShow, AMessageThatIsNotThereIsAProblem) {
    Scratch scratch;
    PutExample(scratch);
    const MailRun run = RunMail(scratch, {"show", "mail.sav", "9"});
    ExpectMail(run, "", "refolder-mail: mail.sav: there is no message 9\n", 1);
}

// One command line that must be refused, with the complaint expected for it.
struct UsageCase {
    std::vector<std::string> Arguments;
    std::string Error;  // the first line of standard error
};

TEST(MailUsage, RefusesWhatItDoesNotTakeWithExitCode2) {
    // The cases go from no command at all, through a wrong command, missing folders, an option of
    // another command and an unsupported code page, to bad operands. The last one depends on the
    // directory's contents: its hint lists exactly the three files that PutExample lays down, in
    // alphabetical order.
    const UsageCase cases[] = {
        {{}, "refolder-mail: no command given"},
        {{"lits", "mail.sav"}, "refolder-mail: unknown command 'lits'"},
        {{"list"}, "refolder-mail: list needs at least one folder"},
        {{"list", "--raw", "mail.sav"}, "refolder-mail: unknown option '--raw' for list"},
        {{"list", "--charset", "1251", "mail.sav"},
         "refolder-mail: unknown code page '1251' (437, 850, 852, 866 or 1252)"},
        {{"show", "mail.sav"},
         "refolder-mail: show needs a folder and the numbers of its messages"},
        {{"show", "mail.sav", "0"}, "refolder-mail: '0' is no message number"},
        {{"list", "notes.txt"},
         "refolder-mail: 'notes.txt' is no folder file (NAME.sav, NAME.idx or NAME.cnf); beside "
         "it: mail.cnf mail.idx mail.sav"},
    };
    // One directory serves all the cases. A run that left a file with a folder's ending behind
    // could change the hint expected in the last case.
    Scratch scratch;
    PutExample(scratch);
    for (const UsageCase& c : cases) {
        // The checks below do not stop the loop, so the trace tells which case a failure belongs
        // to.
        SCOPED_TRACE(c.Error);
        const MailRun run = RunMail(scratch, c.Arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Output, "");
        // Only the first line is compared, because the usage text follows it. Without a line end,
        // find gives npos and substr keeps the whole text.
        EXPECT_EQ(run.Errors.substr(0, run.Errors.find('\n')), c.Error);
        EXPECT_NE(run.Errors.find("usage: refolder-mail list"), std::string::npos);
    }
}

// No example is put here, so both options must work in an empty directory.
TEST(MailUsage, HelpAndVersionGoToStandardOutput) {
    Scratch scratch;
    const MailRun help = RunMail(scratch, {"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    // 26 is the length of the expected beginning, including its last blank; the rest of the help
    // may change without breaking the test.
    EXPECT_EQ(help.Output.substr(0, 26), "usage: refolder-mail list ");
    const MailRun version = RunMail(scratch, {"-V"});
    EXPECT_EQ(version.ExitCode, 0);
    // The comparison stops after the program's name and a blank, so a new version number needs no
    // change here.
    EXPECT_EQ(version.Output.substr(0, 14), "refolder-mail ");
}

// One good folder among the arguments must still be listed in full, while the one that cannot be
// opened turns the exit code to 1. The note on mail.tmp is expected first although gone.sav is
// named before it, so the order of the messages is not that of the arguments.
TEST(MailList, SkipsLeftoversAndGoesOnAfterAFolderItCannotRead) {
    Scratch scratch;
    PutExample(scratch);
    // ASSERT ends the test at once: without this file the expected note about a leftover could not
    // appear.
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.tmp", "00004\r\n"));
    const MailRun run = RunMail(scratch, {"list", "gone.sav", "mail.tmp", "mail.sav"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Output, "mail.sav:\n" + std::string(ExampleRows));
    EXPECT_EQ(run.Errors,
              "refolder-mail: mail.tmp: skipped: a file a stopped conversion left behind\n"
              "refolder-mail: gone.sav: at byte 0: No such file or directory\n");
}

}  // namespace

namespace {

// Four arguments name two folders, once by its two halves and once by two spellings of one file.
// Each must be listed once, under the spelling that came first.
TEST(MailList, AFolderNamedInAnotherLetterCaseIsOneFolderWhereTheHostIgnoresCase) {
    // The host comes from the test settings and not from the system that runs the test, so a
    // Windows build started through a launcher counts as windows. GTEST_SKIP leaves the test here.
    if (MailHost() != "windows")
        GTEST_SKIP() << "only a host that ignores letter case opens MAIL.CNF as mail.cnf";
    Scratch scratch;
    PutExample(scratch);
    const MailRun run = RunMail(scratch, {"list", "MAIL.CNF", "mail.idx", "MAIL.SAV", "mail.sav"});
    ExpectMail(run,
               "MAIL.CNF:\n" + std::string(ExampleRows) + "MAIL.SAV:\n" + std::string(ExampleRows),
               "", 0);
}

}  // namespace
