// The command line, the error block, the directory line and the folder loop's lines.
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/fixtures.h"

namespace {

const std::string OneFolderDone =
    "Converting folder: MAIL...., added  1 message(s) to  0, for a total of  1.\n"
    "Converted 1 folder(s).\n";

// What a run converting OneMessage in dir leaves beside it, spelled like MAIL.SAV, with the
// other entries that were there.
Files ConvertedOneMessage(const std::string& dir = "", const Files& others = {}) {
    Files files = {{dir + "MAIL.SAV", OneMessage},
                   {dir + "MAIL.CNF", OneMessageBlock},
                   {dir + "MAIL.IDX", "00001\r\n" + OneMessageEntry(0)}};
    files.insert(others.begin(), others.end());
    return files;
}

// A host directory below the scratch directory whose DOS spelling, trailing "\" included, is
// exactly length characters long, given as its parent and its last component, which is short.
struct DeepDirectory {
    std::string Parent;  // ends in "/" unless empty
    std::string Last;
};

bool MakeDeepDirectory(const Scratch& scratch, std::size_t length, DeepDirectory& deep) {
    const std::size_t have = DosDirectory(scratch.Root).size();
    if (have + 3 > length) return false;
    std::size_t remaining = length - have;
    deep.Last = std::string(remaining - 3 == 1 ? 3 : 2, 'e');
    remaining -= deep.Last.size() + 1;
    while (remaining > 0) {
        std::size_t part = std::min<std::size_t>(8, remaining - 1);
        if (remaining - (part + 1) == 1) --part;  // what is left must make a name too
        deep.Parent += std::string(part, 'd') + "/";
        remaining -= part + 1;
    }
    return true;
}

ChildOptions InDirectory(const std::string& subdirectory) {
    ChildOptions options;
    options.Directory = subdirectory;
    return options;
}

}  // namespace

TEST(CommandLine, ShowsTheUsageForAnythingButOneNameArgument) {
    const std::vector<std::vector<std::string>> cases = {
        {},     {"MAIL", "MAIL"}, {"-x"},
        {"/x"}, {"-MAIL"},  // a name that begins with a hyphen is taken for an option
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        Scratch scratch;
        PutFiles(scratch.Root, {{"MAIL.SAV", OneMessage}});
        ExpectRun(RunRefolder(scratch, arguments), Banner() + ErrorBlock(0), 0,
                  {{"MAIL.SAV", OneMessage}});
    }
}

TEST(CommandLine, ArgumentsThatFindNoFolderOrNameNone) {
    struct ArgumentCase {
        std::string argument;
        int code;
    };
    const ArgumentCase cases[] = {
        {"NOMATCH", 3},
        {"SUB", 3},        // a directory without its backslash is a folder name in its
                           // parent
        {"sub/mail", 3},   // "/" separates nothing: no DOS name holds it
        {"NOTES.TXT", 3},  // the extension given is ignored: NOTES.sav is searched
        {"D:MAIL", 3},     // there is no drive D:
        {"SUB\\", 6},
        {"C:", 6},
        {"C:\\", 6},
    };
    const Files folder = {{"sub/", ""}, {"sub/mail.sav", OneMessage}, {"notes.txt", "notes\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        Scratch scratch;
        PutFiles(scratch.Root, folder);
        ExpectRun(RunRefolder(scratch, {c.argument}), Banner() + ErrorBlock(c.code), c.code,
                  folder);
    }
}

TEST(CommandLine, FindsTheFolderThatTheArgumentNames) {
    struct FolderCase {
        std::string label;
        std::string argument;
        std::string subdirectory;  // where the run starts
        Files before;
        std::string folderDirectory;  // below the scratch directory, in DOS spelling
        std::string progress;
        Files after;
    };
    const FolderCase cases[] = {
        {"extension ignored",
         "MAIL.TXT",
         "",
         {{"MAIL.SAV", OneMessage}, {"MAIL.TXT", "text\r\n"}},
         "",
         OneFolderDone,
         ConvertedOneMessage("", {{"MAIL.TXT", "text\r\n"}})},
        {"lower case argument",
         "mail",
         "",
         {{"MAIL.SAV", OneMessage}},
         "",
         OneFolderDone,
         ConvertedOneMessage()},
        {"subdirectory",
         "SUB\\MAIL",
         "",
         {{"SUB/", ""}, {"SUB/MAIL.SAV", OneMessage}},
         "SUB\\",
         OneFolderDone,
         ConvertedOneMessage("SUB/", {{"SUB/", ""}})},
        {"parent",
         "..\\MAIL",
         "SUB",
         {{"SUB/", ""}, {"MAIL.SAV", OneMessage}},
         "",
         OneFolderDone,
         ConvertedOneMessage("", {{"SUB/", ""}})},
        // The current directory's own name is the folder name, searched in its parent.
        {"dot",
         ".",
         "box",
         {{"box/", ""}, {"box.sav", OneMessage}},
         "",
         "Converting folder: BOX....., added  1 message(s) to  0, for a total of  1.\n"
         "Converted 1 folder(s).\n",
         {{"box/", ""},
          {"box.sav", OneMessage},
          {"box.cnf", OneMessageBlock},
          {"box.idx", "00001\r\n" + OneMessageEntry(0)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch scratch;
        PutFiles(scratch.Root, c.before);
        const RunResult run = RunRefolder(scratch, {c.argument}, InDirectory(c.subdirectory));
        ExpectRun(run, StartOfRun(DosDirectory(scratch.Root) + c.folderDirectory) + c.progress, 0,
                  c.after);
    }
}

TEST(CommandLine, PathsKeepTheirDosLengthLimits) {
    // 79 characters of argument are the most; an 80th finds nothing rather than a shorter name.
    std::string dots;
    for (int i = 0; i < 37; ++i) dots += ".\\";
    struct LengthCase {
        std::string argument;
        bool found;
    };
    const LengthCase cases[] = {{dots + "MAIL.", true}, {dots + "MAIL.X", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.size());
        Scratch scratch;
        PutFiles(scratch.Root, {{"MAIL.SAV", OneMessage}});
        const RunResult run = RunRefolder(scratch, {c.argument});
        if (c.found) {
            ExpectRun(run, StartOfRun(DosDirectory(scratch.Root)) + OneFolderDone, 0,
                      ConvertedOneMessage());
        } else {
            ExpectRun(run, Banner() + ErrorBlock(3), 3, {{"MAIL.SAV", OneMessage}});
        }
    }
}

TEST(CommandLine, AFolderDirectoryOfMoreThan67CharactersFindsNothing) {
    for (const std::size_t length : {std::size_t{67}, std::size_t{68}}) {
        SCOPED_TRACE(length);
        Scratch scratch;
        DeepDirectory deep;
        if (!MakeDeepDirectory(scratch, length, deep)) {
            GTEST_SKIP() << "the temporary directory's path is too long";
        }
        const std::string directory = deep.Parent + deep.Last + "/";
        // Cut to 67 characters, the directory would lose its "\" and name this file instead.
        PutFiles(scratch.Root, {{directory + "MAIL.SAV", OneMessage},
                                {deep.Parent + deep.Last + "MAIL.SAV", OneMessage}});
        const Files before = TakeSnapshot(scratch.Root);
        const RunResult run = RunRefolder(scratch, {"MAIL"}, InDirectory(directory));
        const std::string dosDirectory = DosDirectory(scratch.Root / directory);
        ASSERT_EQ(dosDirectory.size(), length);
        if (length == 67) {
            Files after = before;
            after[directory + "MAIL.CNF"] = OneMessageBlock;
            after[directory + "MAIL.IDX"] = "00001\r\n" + OneMessageEntry(0);
            ExpectRun(run, StartOfRun(dosDirectory) + OneFolderDone, 0, after);
        } else {
            ExpectRun(run, Banner() + ErrorBlock(3), 3, before);
        }
    }
}

TEST(FolderLoop, WritesAProgressLinePerFolderAndTheSummary) {
    Scratch scratch;
    PutFiles(scratch.Root, {{"alpha.sav", OneMessage},
                            {"LONGNAME.SAV", OneMessage},
                            {"LONGNAME.IDX", "00123\r\n"},  // a count with no entries behind it
                            {"box.sav/", ""},               // a directory is no folder
                            {"notes.txt", "notes\r\n"}});
    const RunResult run = RunRefolder(scratch, {"*"});
    ExpectRun(run,
              StartOfRun(DosDirectory(scratch.Root)) +
                  "Converting folder: ALPHA..., added  1 message(s) to  0, for a total of  1.\n"
                  "Converting folder: LONGNAME, added  1 message(s) to 123, for a total of 124.\n"
                  "Converted 2 folder(s).\n",
              0,
              {{"alpha.sav", OneMessage},
               {"alpha.cnf", OneMessageBlock},
               {"alpha.idx", "00001\r\n" + OneMessageEntry(0)},
               {"LONGNAME.SAV", OneMessage},
               {"LONGNAME.CNF", OneMessageBlock},
               {"LONGNAME.IDX", "00124\r\n" + OneMessageEntry(0)},
               {"box.sav/", ""},
               {"notes.txt", "notes\r\n"}});
    EXPECT_TRUE(SameModificationTime(scratch.Root / "alpha.cnf", scratch.Root / "alpha.idx"));
    EXPECT_TRUE(SameModificationTime(scratch.Root / "LONGNAME.CNF", scratch.Root / "LONGNAME.IDX"));
}
