// refolder-mail check on the bundled example before and after a conversion, after a stopped one,
// and its exit codes by the weights of what it finds. It never writes a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/mail_e2e/mail_support.h"
#include "tests/support/texts.h"

namespace {

// The example is read through this compile-time path and copied into a scratch directory, so the
// tests change copies alone and do not depend on the directory they are started from.
const std::filesystem::path Source = REFOLDER_SOURCE_DIR;
// A fixed value, not the clock, so that an index and its text get equal times however long writing
// them takes.
constexpr std::int64_t FolderTime = 780000000;

// Leaves only mail.sav, without an index or text beside it; Convert or PutFiles add those. A
// failed ASSERT in these helpers returns from the helper alone: the calling test goes on, but
// counts as failed.
void PutSaved(const Scratch& scratch) {
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.sav", ReadWhole(Source / "examples/mail.sav")));
}

// The real converter, on the POSIX host whatever build of refolder-mail is tested.
void Convert(const Scratch& scratch) {
    // The converter is given the bare name "mail", so it has to run inside the scratch directory,
    // and PutSaved must have put mail.sav there first.
    ChildOptions options;
    options.Directory = scratch.Root.string();
    const ChildResult run = RunChild(REFOLDER_BINARY, {"mail"}, options);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
}

// Hand-made files all get one time, as the converter gives an index its text's.
void PutFiles(const Scratch& scratch, const Files& files) {
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(WriteWhole(scratch.Root / name, bytes));
        // The zero initialiser clears the nanoseconds too, so the times match exactly. Slot 0 is
        // the access time, slot 1 the modification time. The call has to follow the write, which
        // would set a new time.
        struct timespec times[2] = {};
        times[0].tv_sec = FolderTime;
        times[1].tv_sec = FolderTime;
        ASSERT_EQ(utimensat(AT_FDCWD, (scratch.Root / name).c_str(), times, 0), 0);
    }
}

// The kinds of a JSON document's findings, in order.
std::string KindsIn(const std::string& json) {
    // A plain text search, not a JSON parser: it relies on one space after the colon and on values
    // without escaped quotes. Findings of count-refused and field-cut give "count-refused
    // field-cut", and no findings give an empty string.
    std::string kinds;
    constexpr std::string_view Key = R"("kind": ")";
    for (std::size_t at = json.find(Key); at != std::string::npos; at = json.find(Key, at)) {
        // Moves to the first character of the value, where both the cut below and the next search
        // begin. Without this step the search would find the same key again and never end.
        at += Key.size();
        kinds += (kinds.empty() ? "" : " ") + json.substr(at, json.find('"', at) - at);
    }
    return kinds;
}

TEST(MailCheck, BeforeAConversionSaysWhatItWillDo) {
    Scratch scratch;
    PutSaved(scratch);
    // Taken once the folder is set up, so the comparison at the end shows that the check itself
    // made neither mail.cnf nor mail.idx, though its finding speaks of both.
    const Files before = TakeSnapshot(scratch.Root);
    const MailRun run = RunMail(scratch, {"check", "mail.sav"});
    ExpectMail(run,
               "mail.sav: changes: there is no SPEED folder beside it yet: converting makes "
               "mail.cnf and mail.idx with its 4 messages\n"
               "    Nothing to do: converting adds them.\n",
               "", 0);
    EXPECT_EQ(run.After, before);
}

TEST(MailCheck, FindsNothingInAFolderRefolderWroteAndItsMessagesInIt) {
    Scratch scratch;
    PutSaved(scratch);
    Convert(scratch);
    const Files before = TakeSnapshot(scratch.Root);
    // Both arguments belong to one converted folder. The index has no finding, so the "twice"
    // found for mail.sav alone raises the exit code to 1.
    const MailRun run = RunMail(scratch, {"check", "mail.idx", "mail.sav"});
    ExpectMail(run,
               "mail.idx: no findings\n"
               "mail.sav: twice: 4 of 4 messages are in mail.idx already: converting adds them a "
               "second time\n"
               "    Do not convert it again unless these messages are to be there twice. To add "
               "only the others, make a saved folder of them and convert that.\n",
               "", 1);
    EXPECT_EQ(run.After, before);
}

// A first conversion stopped at its third message: the index still counts none, two whole blocks
// and the third one's staged body are on the disk.
TEST(MailCheck, AfterAStoppedConversionGivesTheRecoveryAdviceAndAfterItsRerunNoLoss) {
    Scratch scratch;
    PutSaved(scratch);
    Convert(scratch);
    // A full conversion comes first so that the shortened text consists of the converter's own
    // bytes. Its first 468 bytes are the two whole blocks; overwriting the index with a zero count
    // leaves them without an entry.
    const std::string text = ReadWhole(scratch.Root / "mail.cnf");
    PutFiles(scratch, {{"mail.idx", "00000\r\n"},
                       {"mail.cnf", text.substr(0, 468)},
                       {"mail.tmp", "This note was saved without any header lines.\r\n"}});
    // The leftover mail.tmp is reported once under each argument, since both name the same folder.
    // The two blocks without an entry share one finding: the first is given by its offset, the
    // other counted as "1 more".
    ExpectMail(RunMail(scratch, {"check", "mail.sav", "mail.idx"}),
               "mail.tmp: loses: left behind: mail.tmp: a message body was being staged, or the "
               "index copied; the next conversion stops with error 5\n"
               "    Delete mail.tmp. Then convert the folder again: the rerun cuts off what the "
               "stopped run added behind the index's count and converts it anew.\n"
               "mail.sav: changes: none of the 4 messages is in mail.idx yet: converting adds "
               "them\n"
               "    Nothing to do: converting adds them.\n"
               "mail.tmp: loses: left behind: mail.tmp: a message body was being staged, or the "
               "index copied; the next conversion stops with error 5\n"
               "    Delete mail.tmp. Then convert the folder again: the rerun cuts off what the "
               "stopped run added behind the index's count and converts it anew.\n"
               "mail.cnf:0: loses: no entry points at the block at byte 0: SPEED does not show "
               "its message (and 1 more)\n"
               "    Put back mail.idx from your copy: no entry shows these messages.\n",
               "", 1);

    // This has to go before the rerun: a leftover mail.tmp stops the conversion with error 5, and
    // Convert expects exit code 0.
    std::filesystem::remove(scratch.Root / "mail.tmp");
    Convert(scratch);
    // The counted copy of the block at byte 0 starts at byte 468, which is the length of the text
    // left by the stop. With a counted copy present the finding is a departure, no longer a loss,
    // so the exit code is 0.
    ExpectMail(RunMail(scratch, {"check", "mail.idx"}),
               "mail.cnf:0: departure: a copy of the counted block at byte 468, which no entry "
               "points at, as a stopped run leaves them (and 1 more)\n"
               "    Nothing to do: a stopped run left these blocks, and its rerun wrote them "
               "again; they only take room.\n",
               "", 0);
}

// One run of refolder-mail on a folder of its own, with the kinds and the exit code it must give.
struct ExitCase {
    std::string_view Name;
    Files Made;  // besides the example's mail.sav
    std::vector<std::string> Arguments;
    // Joined by single spaces in the order of the output, as KindsIn returns them; empty for no
    // finding.
    std::string_view Kinds;
    int ExitCode = 0;
    // Runs the converter on mail.sav before the files in Made are written.
    bool Converted = false;
};

TEST(MailCheck, AnIndexWithoutMessageTextIsAnEmptyFolder) {
    // What the converter leaves of a saved folder without messages.
    Scratch scratch;
    // There is no notes.cnf and no mail.sav here. With a count of zero the absent text is no
    // finding, and listing the folder succeeds as well.
    PutFiles(scratch, {{"notes.idx", "00000\r\n"}});
    ExpectMail(RunMail(scratch, {"check", "notes.idx"}), "notes.idx: no findings\n", "", 0);
    ExpectMail(RunMail(scratch, {"list", "notes.idx"}), "notes.idx: no messages\n", "", 0);
}

TEST(MailCheck, EndsWithTheExitCodeOfTheHeaviestWeight) {
    // The sender's name is too long for a conversion to keep whole, which is what field-cut
    // reports.
    const std::string from30 =
        Crlf({"|OLX$SOM|", "From: Bartholomew Fitzgerald-Smythe", "", "Hello", "--- end ---"});
    // Nothing found, "changes" and a departure give 0; "twice" and "loses" give 1. The two count
    // cases differ by one character: " 0000" is padded to five places and only departs from the
    // usual form, while "0000" has four and is refused. The last case names the index before
    // long.sav, so the heavy finding comes first and the exit code cannot simply be that of the
    // last folder.
    const ExitCase cases[] = {
        {"nothing found", {}, {"check", "--json", "mail.idx"}, "", 0, true},
        {"changes",
         {{"long.sav", from30}},
         {"check", "--json", "long.sav"},
         "field-cut not-converted",
         0},
        {"a departure",
         {{"mail.idx", " 0000\r\n"}, {"mail.cnf", ""}},
         {"check", "--json", "--charset", "850", "mail.idx"},
         "count-form",
         0},
        {"twice", {}, {"check", "--json", "mail.sav"}, "converted-already", 1, true},
        {"loses",
         {{"mail.idx", "0000\r\n"}, {"mail.cnf", ""}},
         {"check", "--json", "mail.cnf"},
         "count-refused",
         1},
        {"loses among others",
         {{"mail.idx", "0000\r\n"}, {"mail.cnf", ""}, {"long.sav", from30}},
         {"check", "--json", "mail.idx", "long.sav"},
         "count-refused field-cut not-converted",
         1},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new directory for each case, so that no files carry over. The order below matters: the
        // converter needs mail.sav, and hand-made files must come after it so that it does not
        // meet them.
        Scratch scratch;
        PutSaved(scratch);
        if (c.Converted) Convert(scratch);
        PutFiles(scratch, c.Made);
        const Files before = TakeSnapshot(scratch.Root);
        const MailRun run = RunMail(scratch, c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(KindsIn(run.Output), c.Kinds) << run.Output;
        // Findings belong to standard output even when the exit code is 1.
        EXPECT_EQ(run.Errors, "");
        EXPECT_EQ(run.After, before);
    }
}

TEST(MailCheck, GivesOneJsonDocument) {
    Scratch scratch;
    PutSaved(scratch);
    Convert(scratch);
    // The paths come back as they were given, so the second folder is named by its text file. A
    // folder without findings still has its entry, with an empty array.
    const MailRun run = RunMail(scratch, {"check", "--json", "mail.sav", "mail.cnf"});
    ExpectMail(run,
               "{\"folders\": [\n"
               "  {\"path\": \"mail.sav\", \"format\": \"olx\", \"findings\": [\n"
               "    {\"weight\": \"twice\", \"kind\": \"converted-already\", \"file\": "
               "\"mail.sav\", \"offset\": null, \"count\": 1, \"text\": \"4 of 4 messages are in "
               "mail.idx already: converting adds them a second time\", \"advice\": \"Do not "
               "convert it again unless these messages are to be there twice. To add only the "
               "others, make a saved folder of them and convert that.\", \"in\": 4, \"of\": 4}\n"
               "  ]},\n"
               "  {\"path\": \"mail.cnf\", \"format\": \"speed\", \"findings\": []}\n"
               "]}\n",
               "", 1);
}

TEST(MailCheck, RefusesAPairThatIsNoSpeedFolder) {
    Scratch scratch;
    PutSaved(scratch);
    // No notes.txt is made, so the refusal rests on the name alone. Only the first line of the
    // errors is compared; what may follow it is left open.
    const MailRun run = RunMail(scratch, {"check", "--pair", "notes.txt", "mail.sav"});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(run.Errors.substr(0, run.Errors.find('\n')),
              "refolder-mail: --pair notes.txt: it is no SPEED folder file (NAME.idx or NAME.cnf)");
}

}  // namespace
