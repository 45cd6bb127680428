// refolder-mail's command line: options in both their forms, which files make the folders
// named, how paths are shown, what goes to a terminal, and lines that fit one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/mail_e2e/mail_support.h"

namespace {

// How the example folder lists: entry number in five columns, R and P flags, date, time, 15
// columns each for sender and receiver, and 21 for the subject, 79 columns in all. The third
// message has no header lines, so its row is the number alone. The saved file and the SPEED pair
// must both list like this.
constexpr std::string_view ExampleRows =
    "    1    1994-09-14 13:45 Alice Example   All             Moving my offline mai\n"
    "    2 RP 1994-09-15 09:07 Bob Sample      Alice Example   Re: Moving my mail\n"
    "    3\n"
    "    4 R  1994-09-16 23:59 Sysop           All             Backup tonight\n";

// The folder's path as it was given on the command line, then the rows.
std::string Listed(std::string_view path) {
    return std::string(path) + ":\n" + std::string(ExampleRows);
}

// A saved folder of one message from "J\x9Brn": 0x9B is a cent sign in code page 437 and an
// o with a stroke in 850.
constexpr std::string_view JornFolder =
    "|OLX$SOM|\r\nFrom: J\x9Brn\r\nTo: All\r\nSubject: Hej\r\nDate: 1994-09-14,13:45\r\n\r\n"
    "Hej!\r\n";

// Code points of UTF-8 text: every byte but the continuation bytes.
std::size_t Columns(std::string_view line) {
    // A continuation byte has the bits 10 in front, so masking it with 0xC0 leaves 0x80. The three
    // bytes E2 90 81 count as one column, for E2. This equals the width on screen only for
    // characters one column wide.
    std::size_t columns = 0;
    for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0U) != 0x80 ? 1 : 0;
    return columns;
}

// Cuts the text at each LF and leaves the LF out. Text behind the last LF is not returned, so
// output must end its last line to have it checked.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // The step sets begin to the character behind the LF just found and searches on from there, so
    // two LFs in a row give an empty line.
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', begin = end + 1)) {
        lines.push_back(text.substr(begin, end - begin));
    }
    return lines;
}

// The run with the long options is the yardstick: it is checked for the right letter, and the
// other spellings must then print the very same output.
TEST(MailOptions, ShortAndLongFormsAreOneOption) {
    Scratch scratch;
    ASSERT_TRUE(WriteWhole(scratch.Root / "jorn.sav", JornFolder));
    const MailRun wanted = RunMail(scratch, {"list", "--json", "--charset", "850", "jorn.sav"});
    EXPECT_EQ(wanted.ExitCode, 0);
    // C3 B8 is the UTF-8 form of the o with a stroke, so the byte 0x9B was read in code page 850.
    EXPECT_NE(wanted.Output.find("\"from\": \"J\xC3\xB8rn\""), std::string::npos);
    const std::vector<std::string> forms[] = {
        {"list", "-j", "-c", "850", "jorn.sav"},
        {"list", "-j", "-c850", "jorn.sav"},
        {"list", "--json", "--charset=850", "jorn.sav"},
        {"list", "--charset", "cp850", "--json", "jorn.sav"},
        {"list", "jorn.sav", "-j", "--charset=CP850"},  // options may follow the folders
    };
    for (const auto& arguments : forms) {
        SCOPED_TRACE(arguments[1] + " " + arguments[2]);
        ExpectMail(RunMail(scratch, arguments), wanted.Output, "", 0);
    }
    // The same folder without a charset gives the cent sign, C2 A2. This shows that 437 is the
    // default and that the option made the difference above.
    const MailRun cp437 = RunMail(scratch, {"list", "-j", "jorn.sav"});
    EXPECT_NE(cp437.Output.find("\"from\": \"J\xC2\xA2rn\""), std::string::npos);
}

TEST(MailOptions, TwoDashesEndThem) {
    Scratch scratch;
    ASSERT_TRUE(WriteWhole(scratch.Root / "-j.sav", JornFolder));
    // Behind the two dashes a word that starts with a dash is a path.
    const MailRun run = RunMail(scratch, {"list", "--", "-j.sav"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output.substr(0, 7), "-j.sav:");
    // Without them the word is refused whole, though -j by itself is an option: the letters after
    // it are not taken as options or as a file name.
    const MailRun refused = RunMail(scratch, {"list", "-j.sav"});
    EXPECT_EQ(refused.ExitCode, 2);
    // Only the first line is compared, because the usage text follows it.
    EXPECT_EQ(refused.Errors.substr(0, refused.Errors.find('\n')),
              "refolder-mail: unknown option '-j.sav'");
}

TEST(MailOptions, HelpNamesEveryOptionInBothFormsWithinEightyColumns) {
    Scratch scratch;
    const MailRun help = RunMail(scratch, {"list", "--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Errors, "");
    for (const char* option :
         {"-j, --json", "-c, --charset CP", "-r, --raw", "-p, --pair X.idx", "-m, --mbox",
          "-M, --maildir", "-e, --eml", "-f, --force", "-z, --zone +hhmm", "-k, --keep-ansi",
          "-h, --help", "-V, --version", "Exit status: 0"}) {
        EXPECT_NE(help.Output.find(option), std::string::npos) << option;
    }
    // The limit is 79, one less than the terminal's width, so that a full line does not reach the
    // last column.
    for (const std::string& line : Lines(help.Output)) EXPECT_LE(Columns(line), 79U) << line;
}

// One command line and what it must print. For exit status 2, Errors is only the beginning of the
// error output.
struct FolderCase {
    std::vector<std::string> Arguments;
    std::string Output;
    std::string Errors;
    int ExitCode;
};

// Files that are no folder do not fail the command as long as a folder is named beside them; they
// are skipped with a note and the status stays 0. If no folder is left, it is a usage error with
// status 2.
TEST(MailFolders, AreTheFolderFilesNamedEachOnce) {
    Scratch scratch;
    PutExample(scratch);
    // A second copy in a directory, for paths with a directory part and for the cases that name
    // the directory itself or a file in it.
    PutExample(scratch, "sub");
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.swp", "00004\r\n"));
    ASSERT_TRUE(WriteWhole(scratch.Root / "notes.txt", "notes\r\n"));
    ASSERT_TRUE(WriteWhole(scratch.Root / "lone.idx", "00000\r\n"));
    std::filesystem::create_directory(scratch.Root / "empty");
    const FolderCase cases[] = {
        // A pair named by both its files, in any order, is one folder, named as first named.
        {{"list", "mail.cnf", "mail.sav", "mail.idx"},
         Listed("mail.cnf") + Listed("mail.sav"),
         "",
         0},
        {{"list", "sub/mail.idx", "sub/mail.cnf"}, Listed("sub/mail.idx"), "", 0},
        // What a wildcard brings in beside the folders is skipped with a note.
        {{"list", "mail.swp", "notes.txt", "mail.sav"},
         Listed("mail.sav"),
         "refolder-mail: mail.swp: skipped: a file a stopped conversion left behind\n"
         "refolder-mail: notes.txt: skipped: no folder file\n",
         0},
        // An index without its message text: what the converter makes of a folder of no mail.
        {{"list", "lone.idx", "mail.sav"}, "lone.idx: no messages\n" + Listed("mail.sav"), "", 0},
        // Only paths that name no folder file: usage, naming the folder files beside them.
        {{"list", "sub"},
         "",
         "refolder-mail: 'sub' is a directory, no folder file (NAME.sav, NAME.idx or NAME.cnf); "
         "in it: mail.cnf mail.idx mail.sav\n",
         2},
        {{"list", "empty/", "notes.txt"},
         "",
         "refolder-mail: 'empty/' is a directory, no folder file (NAME.sav, NAME.idx or "
         "NAME.cnf); there is none in it\n",
         2},
        {{"list", "sub/notes.txt"},
         "",
         "refolder-mail: 'sub/notes.txt' is no folder file (NAME.sav, NAME.idx or NAME.cnf); "
         "beside it: mail.cnf mail.idx mail.sav\n",
         2},
    };
    // Taken after the whole setup. Each run is compared with it, so a run that creates, changes or
    // removes a file fails.
    const Files before = TakeSnapshot(scratch.Root);
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.Arguments[1]);
        const MailRun run = RunMail(scratch, c.Arguments);
        EXPECT_EQ(run.Output, c.Output);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        // A usage error ends with the usage text.
        EXPECT_EQ(run.Errors.substr(0, c.Errors.size()), c.Errors);
        // Other statuses print no usage text, so there the whole error output has to match, and an
        // unexpected extra line is caught.
        if (c.ExitCode != 2) {
            EXPECT_EQ(run.Errors, c.Errors);
        }
        EXPECT_EQ(run.After, before);
    }
}

// An index looks for its message text whatever the letter case. With twin.CNF and twin.Cnf both
// there and no twin.cnf, neither is preferred, and the command fails instead of guessing.
TEST(MailFolders, RefuseAPartnerThatLetterCaseMakesAmbiguous) {
    if (MailHost() == "windows")
        GTEST_SKIP() << "names that differ only in case are one name on Windows";
    Scratch scratch;
    for (const char* name : {"twin.idx", "twin.CNF", "twin.Cnf"}) {
        ASSERT_TRUE(WriteWhole(scratch.Root / name, ""));
    }
    ExpectMail(RunMail(scratch, {"list", "twin.idx"}), "",
               "refolder-mail: twin.idx: more than one file beside it is named twin.cnf in some "
               "letter case\n",
               1);
    // The spelling in the case of the one named wins.
    ASSERT_TRUE(WriteWhole(scratch.Root / "twin.cnf", ""));
    // The same command now succeeds, although the other two spellings are still there. The index
    // is empty, so the folder has no messages.
    ExpectMail(RunMail(scratch, {"list", "twin.idx"}), "twin.idx: no messages\n", "", 0);
}

TEST(MailPaths, AreShownAsTheHostSpellsThem) {
    Scratch scratch;
    std::vector<std::string> names = {"M\xC3\xBCll.sav"};
    // Windows does not allow control characters in file names, so this name is tried on POSIX
    // hosts only.
    if (MailHost() == "posix") names.emplace_back("M\xC3\xBC\x1B.sav");  // ESC in a name
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteWhole(scratch.Root / name, JornFolder));
        // On a terminal a control shows as its picture; in JSON it is escaped.
        std::string shown = name;
        std::string json = name;
        if (const std::size_t escape = name.find('\x1B'); escape != std::string::npos) {
            // E2 90 9B is the picture for ESC, one visible character in place of a control that a
            // terminal would obey.
            shown.replace(escape, 1, "\xE2\x90\x9B");
            // The doubled backslash puts the six characters of the JSON escape into the expected
            // text, not the control itself.
            json.replace(escape, 1, "\\u001b");
        }
        const MailRun list = RunMail(scratch, {"list", name});
        EXPECT_EQ(list.Output.substr(0, list.Output.find('\n')), shown + ":");
        const MailRun show = RunMail(scratch, {"show", name, "1"});
        EXPECT_EQ(show.Output.substr(0, show.Output.find('\n')), "Folder:     " + shown);
        const MailRun listJson = RunMail(scratch, {"list", "--json", name});
        EXPECT_NE(listJson.Output.find("{\"path\": \"" + json + "\""), std::string::npos);
        const MailRun showJson = RunMail(scratch, {"show", "--json", name, "1"});
        EXPECT_NE(showJson.Output.find("{\"path\": \"" + json + "\""), std::string::npos);
        const MailRun gone = RunMail(scratch, {"list", "gone" + name});
        // "refolder-mail: " is 15 characters, so the search starts behind the program's own colon
        // and finds the one that ends the path.
        EXPECT_EQ(gone.Errors.substr(0, gone.Errors.find(':', 15)), "refolder-mail: gone" + shown);
    }
}

// Raw output may hold control bytes, so with a terminal as output the command prints nothing but
// the error and ends with status 2.
TEST(MailShow, RawRefusesATerminal) {
    if (MailHost() == "windows") GTEST_SKIP() << "the test's terminal is a POSIX pseudo-terminal";
    Scratch scratch;
    PutExample(scratch);
    ChildOptions terminal;
    terminal.OutputToTerminal = true;
    ExpectMail(RunMail(scratch, {"show", "--raw", "mail.sav", "1"}, terminal), "",
               "refolder-mail: --raw writes a body's bytes as they stand: send them to a file or "
               "a pipe\n",
               2);
    // Text is for a terminal, its controls made visible.
    const MailRun text = RunMail(scratch, {"show", "mail.sav", "3"}, terminal);
    EXPECT_EQ(text.ExitCode, 0);
    // The program's LF comes back as CR LF because the pseudo-terminal translates it on output.
    EXPECT_NE(text.Output.find("\r\nThis note was saved without any header lines.\r\n"),
              std::string::npos);
}

TEST(MailList, FitsEveryLineInEightyColumnsWhateverTheEntryNumber) {
    Scratch scratch;
    // More messages than five digits number, each with every column overfull.
    std::string folder;
    // Each field is longer than its column: 30 letters for 15 columns, and 61 characters for 21.
    // The control in front of the subject shows as a picture of three bytes but one column, so
    // cutting by bytes would give the wrong width.
    const std::string message = "|OLX$SOM|\r\nFrom: " + std::string(30, 'F') +
                                "\r\nTo: " + std::string(30, 'T') + "\r\nSubject: \x01" +
                                std::string(60, 'S') + "\r\nDate: 1994-09-14,13:45\r\n\r\n";
    // Entry 100000 is the first with six digits. It pushes its row one column to the right, so the
    // rest has to give up a column for the line to stay within 79.
    constexpr std::size_t Messages = 100'000;
    folder.reserve(message.size() * Messages);
    for (std::size_t i = 0; i < Messages; ++i) folder += message;
    ASSERT_TRUE(WriteWhole(scratch.Root / "big.sav", folder));
    const MailRun run = RunMail(scratch, {"list", "big.sav"});
    EXPECT_EQ(run.ExitCode, 0);
    const std::vector<std::string> lines = Lines(run.Output);
    // One line for each message and one for the folder's path in front, which is why the first row
    // is lines[1].
    ASSERT_EQ(lines.size(), Messages + 1);
    EXPECT_EQ(lines[1],
              "    1    1994-09-14 13:45 FFFFFFFFFFFFFFF TTTTTTTTTTTTTTT \xE2\x90\x81"
              "SSSSSSSSSSSSSSSSSSSS");
    EXPECT_EQ(lines.back().substr(0, 7), "100000 ");
    for (const std::string& line : lines) {
        if (Columns(line) > 79U) {
            ADD_FAILURE() << line;
            // One line that is too wide is enough to report; without this, a fault in the layout
            // could print up to 100,000 failures.
            break;
        }
    }
}

}  // namespace
