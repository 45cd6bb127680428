// refolder.exe started with an exact command line and environment, as cmd.exe starts it: the
// raw command tail, and a drive's own current directory from the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/windows/windows_scratch.h"

namespace {

// A folder file holding one message. Each test converts copies of it, so the counts in Converted
// can stay fixed at 1 added, 0 before and 1 in total.
const std::string OneMessage = "|OLX$SOM|\r\nFrom: Ann\r\nSubject: One\r\n\r\nfirst\r\nx\r\n";
// The whole .cnf file expected for OneMessage. Of the message's two body lines only "first" is
// expected here; the last one, "x", is not.
const std::string OneBlock =
    " A\r\n:0\r\n:\r\n:\r\n        \r\n      \r\n        \r\n1\r\nfirst\r\n";
// The .idx file expected for OneMessage, with its text fields padded by blanks: "Ann" and 22
// blanks make 25 characters, as do "One" and 22 blanks. A change of one blank fails the tests,
// which compare the files byte for byte.
const std::string OneIndex = "00001\r\n0\r\n" + std::string("Ann") + std::string(22, ' ') + "\r\n" +
                             std::string(25, ' ') + "\r\n" + std::string(7, ' ') + "\r\nOne" +
                             std::string(22, ' ') + "\r\nY \r\n";

const std::string Banner =
    "REFOLDER - Free DOS utility: Converts folders from OLX to SPEED 1.40 format.\r\n"
    "v1.02: September 14, 1994.\r\n";
const std::string Usage = "\r\nUsage:  REFOLDER folders(s)_to_convert[.SAV]\r\n";
const std::string NoFiles =
    "\r\n\aError encountered:\r\n"
    "No files found.  First parameter must be a valid file specification.\r\n\r\n"
    "Usage:  REFOLDER folders(s)_to_convert[.SAV]\r\n";

// Builds the full output of a successful run. The directory comes without its closing backslash,
// and the folders must be in the order the program reports them.
std::string Converted(const std::string& dosDirectory, const std::vector<std::string>& folders) {
    std::string text = Banner +
                       "\r\nConverting folders from OLX to SPEED in directory: " + dosDirectory +
                       "\\\r\n";
    for (const auto& folder : folders) {
        // Dots fill the name to eight characters: MAIL gets four and BOX five. A longer name would
        // wrap the unsigned subtraction around, so names here must have eight characters at most.
        text += "Converting folder: " + folder + std::string(8 - folder.size(), '.') +
                ", added  1 message(s) to  0, for a total of  1.\r\n";
    }
    return text + "Converted " + std::to_string(folders.size()) + " folder(s).\r\n";
}

}  // namespace

TEST(WindowsCommandLine, TheTailIsCutTheDosWayAndNothingExpandsIt) {
    const std::wstring program = ProgramPath();
    struct LineCase {
        const char* label;
        std::wstring line;
        std::vector<std::string> converted;  // the folders converted, when it runs
        std::string stop;                    // what it prints instead after the banner
    };
    // The star case expects BOX before MAIL although mail.sav is written first. In the control
    // character case the literal is split because B is a hexadecimal digit and would otherwise
    // become part of the \x01 escape.
    const LineCase cases[] = {
        {"a star reaches the program", L"refolder *", {"BOX", "MAIL"}, ""},
        {"tabs", L"refolder\t\tMAIL\t", {"MAIL"}, ""},
        {"the program's path quoted", L"\"" + program + L"\" MAIL", {"MAIL"}, ""},
        {"a quoted path with a blank", L"\"C:\\a b\\refolder.exe\" BOX", {"BOX"}, ""},
        {"quotes split nothing", L"refolder \"MAIL BOX\"", {}, Usage},
        {"quotes are part of the name", L"refolder \"MAIL\"", {}, NoFiles},
        {"a control character parts",
         L"refolder MAIL\x01"
         L"BOX",
         {},
         Usage},
        {"no argument", L"refolder", {}, Usage},
        {"only blanks", L"refolder  \t ", {}, Usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto dir = FreshDir();
        PutFile(dir.WidePath(L"mail.sav"), OneMessage);
        PutFile(dir.WidePath(L"box.sav"), OneMessage);
        // RunProgram picks the executable itself, so the first word of the line is only text to be
        // parsed and "C:\a b\refolder.exe" need not exist.
        const ProgramRun run = RunProgram(c.line, dir.Wide);
        ASSERT_TRUE(run.Started);
        EXPECT_EQ(run.Output,
                  c.converted.empty() ? Banner + c.stop : Converted(dir.Dos, c.converted));
        // Only the run that finds no files ends with 3. The runs that print just the usage end
        // with 0, as the conversions do.
        EXPECT_EQ(run.ExitCode, c.stop == NoFiles ? 3U : 0U);
        // The complete listing is compared, so a run that stops must leave just the two sources,
        // and one that converts MAIL adds exactly mail.cnf and mail.idx.
        std::vector<std::wstring> want = {L"box.sav", L"mail.sav"};
        for (const auto& folder : c.converted) {
            const std::wstring name = folder == "BOX" ? L"box" : L"mail";
            want.push_back(name + L".cnf");
            want.push_back(name + L".idx");
            EXPECT_EQ(FileBytes(dir.WidePath(name + L".cnf")), OneBlock);
            EXPECT_EQ(FileBytes(dir.WidePath(name + L".idx")), OneIndex);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(NamesIn(dir.Wide), want);
    }
}

TEST(WindowsCommandLine, ADriveLetterTakesThatDrivesOwnCurrentDirectory) {
    const char* second = std::getenv("REFOLDER_TEST_SECOND_DRIVE");
    if (second == nullptr || *second == '\0') {
        GTEST_SKIP() << "REFOLDER_TEST_SECOND_DRIVE names no second drive";
    }
    // Only the first character of the variable counts, and it goes into the expected output in the
    // letter case it has there.
    const char letter = *second;
    const std::wstring root = {static_cast<wchar_t>(letter), L':'};
    // Clears what an interrupted run may have left, since CreateDirectoryW fails on a directory
    // that exists.
    RemoveTree(root + L"\\INBOX");
    ASSERT_TRUE(CreateDirectoryW((root + L"\\INBOX").c_str(), nullptr));
    PutFile(root + L"\\INBOX\\mail.sav", OneMessage);
    const auto here = FreshDir();  // the run starts on another drive
    const std::string dosRoot(1, letter);

    // With the letter D the line is "refolder D:MAIL" and the added entry is "=D:=D:\INBOX". The
    // name has no backslash after the colon, so it is relative to that drive's current directory.
    const ProgramRun run = RunProgram(L"refolder " + root + L"MAIL", here.Wide,
                                      {L"=" + root + L"=" + root + L"\\INBOX"});
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Output, Converted(dosRoot + ":\\INBOX", {"MAIL"}));
    EXPECT_EQ(run.ExitCode, 0U);
    EXPECT_EQ(FileBytes(root + L"\\INBOX\\mail.cnf"), OneBlock);
    EXPECT_EQ(FileBytes(root + L"\\INBOX\\mail.idx"), OneIndex);

    // Without an entry for it, a drive's current directory is its root.
    const ProgramRun atRoot = RunProgram(L"refolder " + root + L"MAIL", here.Wide);
    // The saved folder lies only in INBOX, so the same command looking in the root finds nothing.
    EXPECT_EQ(atRoot.Output, Banner + NoFiles);
    EXPECT_EQ(atRoot.ExitCode, 3U);
    RemoveTree(root + L"\\INBOX");
}

TEST(WindowsDrives, AWorkingDirectoryEnteredByItsShortNameShowsItsOwnName) {
    const auto dir = FreshDir();
    const std::wstring own = dir.WidePath(L"mailarchive");
    ASSERT_TRUE(CreateDirectoryW(own.c_str(), nullptr));
    PutFile(own + L"\\mail.sav", OneMessage);
    wchar_t alias[MAX_PATH];
    const DWORD length = GetShortPathNameW(own.c_str(), alias, MAX_PATH);
    ASSERT_GT(length, 0U);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    // GetShortPathNameW gives back the long name when the entry has no short one, and the run
    // would then prove nothing. The eleven letters of "mailarchive" exceed the eight of a short
    // name, so a short name has to differ.
    ASSERT_NE(std::wstring(alias, length), own) << "the file system makes no short names";
    const ProgramRun run = RunProgram(L"refolder MAIL", std::wstring(alias, length));
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Output, Converted(dir.Dos + "\\MAILARCHIVE", {"MAIL"}));
    EXPECT_EQ(run.ExitCode, 0U);
    EXPECT_EQ(FileBytes(own + L"\\mail.idx"), OneIndex);
}
