/*
 * Checks how a command-line argument becomes a folder specification and how a whole run ends. The
 * path table sends each argument through ExpandPath and then SplitFolderPath, with current
 * directories set on the fake host. The run tests call RunRefolder inside RunUntilExit, which
 * gives back the exit code, and then ask the same in-memory host which files exist or what was
 * printed. That host is shared state, so the table of runs resets it before each row.
 */
#include "frame/start_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fake_host.h"
#include "tests/unit/test_files.h"

TEST(SplitFolderPath, TurnsTheArgumentIntoDirectoryPatternAndExtension) {
    // Drive and root take 3 characters, so 63 more and a closing backslash make 67. One letter
    // more makes 68, and the last row then expects the first 67 characters, without the backslash,
    // and TooLong set.
    const std::string long63(63, 'A');
    struct PathCase {
        std::string argument;
        std::string directory;
        // Views are enough here because the rows give literals; directory owns its text, as some
        // rows build it from long63.
        std::string_view pattern;
        std::string_view extension;
        bool tooLong = false;
    };
    const PathCase cases[] = {
        {"MAIL.TXT", "C:\\MAIL\\OLX\\", "MAIL", ".TXT"},  // the extension given is never used
        {"*", "C:\\MAIL\\OLX\\", "*", ""},
        {"c:\\mail\\*.sav", "C:\\MAIL\\", "*", ".SAV"},
        {"\\TOP", "C:\\", "TOP", ""},
        {"SUB\\.\\A", "C:\\MAIL\\OLX\\SUB\\", "A", ""},
        {".", "C:\\MAIL\\", "OLX", ""},  // the current directory's own name, in its parent
        {"..", "C:\\", "MAIL", ""},
        {"..\\..\\..\\X", "C:\\", "X", ""},  // never above the root
        {"C:\\..", "C:\\", "", ""},
        {"C:\\.", "C:\\", "", ""},
        {"...", "C:\\MAIL\\OLX\\", "", "..."},  // three dots are a name like any other
        {"C:\\A\\...\\B", "C:\\A\\...\\", "B", ""},
        {".X", "C:\\MAIL\\OLX\\", "", ".X"},
        {"C:\\MAIL\\", "C:\\MAIL\\", "", ""},
        {"C:", "C:\\MAIL\\OLX\\", "", ""},
        {"C:X", "C:\\MAIL\\OLX\\", "X", ""},
        {"c:x", "C:\\MAIL\\OLX\\", "X", ""},
        {"D:X", "D:\\DATA\\", "X", ""},  // the other drive's own current directory
        {"d:\\", "D:\\", "", ""},
        {"E:X", "E:\\", "X", ""},  // a drive whose current directory cannot be read
        {"ABCDEFGHIJK.SAV", "C:\\MAIL\\OLX\\", "ABCDEFGH", ".SAV"},
        {"A.B.C", "C:\\MAIL\\OLX\\", "A", ".B.C"},
        {"MAIL.LONGER", "C:\\MAIL\\OLX\\", "MAIL", ".LON"},
        {"\\m\xE9l", "C:\\", "M\xE9L", ""},                          // only a to z change case
        {"C:\\" + long63 + "\\X", "C:\\" + long63 + "\\", "X", ""},  // 67: still fits
        {"C:\\" + long63 + "B\\X", "C:\\" + long63 + "B", "X", "", true},
    };
    // Only C and D get a current directory. E gets none, so E:X is expected in the root of E.
    FakeSetCurrentDirectory('C', "MAIL\\OLX");
    FakeSetCurrentDirectory('D', "DATA");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const FolderSpecification folder = SplitFolderPath(ExpandPath(c.argument));
        EXPECT_EQ(folder.FolderDirectory, c.directory);
        EXPECT_EQ(folder.NamePattern, c.pattern);
        EXPECT_EQ(folder.Extension, c.extension);
        EXPECT_EQ(folder.TooLong, c.tooLong);
    }
}

TEST(RunRefolder, FindsNothingForPathsLongerThanDosAllows) {
    std::string dots;  // ".\" components, which the expansion drops
    // 38 times 2 is 76 characters, so X.S makes 79 and X.SA makes 80.
    for (int i = 0; i < 38; ++i) dots += ".\\";
    const std::string fits = "C:\\" + std::string(63, 'D');
    const std::string tooLong = "C:\\" + std::string(64, 'D');
    struct RunCase {
        std::vector<std::string> arguments;
        int exitCode;
        std::string converted;  // the index that the run makes, if any
    };
    const RunCase cases[] = {
        {{dots + "X.S"}, 0, "C:\\X.IDX"},       // 79 characters
        {{dots + "X.SA"}, 3, ""},               // 80: never cut into a shorter path
        {{fits + "\\X"}, 0, fits + "\\X.IDX"},  // a directory of 67 characters
        {{tooLong + "\\X"}, 3, ""},
        {{"C:\\NONE\\*"}, 3, ""},
        {{"C:\\MAIL\\"}, 6, ""},
        {{"C:"}, 6, ""},
        {{}, 0, ""},
        {{"X", "Y"}, 0, ""},
        {{"/X"}, 0, ""},
        {{"-X"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no argument" : c.arguments.front());
        FreshHost();
        // The overlong directory holds a file too, so its exit code 3 cannot come from an empty
        // directory. Likewise the 80-character path, if cut to 79, would end in X.S and find
        // C:\X.SAV.
        for (const auto& directory : {std::string("C:"), fits, tooLong}) {
            FakePutFile(directory + "\\X.SAV", "");
        }
        const std::vector<std::string_view> arguments(c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(RunUntilExit([&] { RunRefolder(arguments); }), c.exitCode);
        for (const auto& directory : {std::string("C:"), fits, tooLong}) {
            const std::string index = directory + "\\X.IDX";
            // One comparison covers both outcomes: the index named in the row must exist and the
            // others must not; an empty name forbids all three.
            EXPECT_EQ(FakeFileBytes(index).has_value(), index == c.converted) << index;
        }
    }
}

TEST(RunRefolder, ShowsTheErrorBlock) {
    EXPECT_EQ(RunUntilExit([] {
                  const std::vector<std::string_view> arguments{"NOSUCH"};
                  RunRefolder(arguments);
              }),
              3);
    // The whole output is compared, so nothing may be printed besides this block.
    EXPECT_EQ(FakeOutput(),
              "REFOLDER - Free DOS utility: Converts folders from OLX to SPEED 1.40 format.\n"
              "v1.02: September 14, 1994.\n"
              "\n"
              "\aError encountered:\n"
              "No files found.  First parameter must be a valid file specification.\n"
              "\n"
              "Usage:  REFOLDER folders(s)_to_convert[.SAV]\n");
}
