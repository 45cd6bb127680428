// Today's services on Windows (host/today.h), where they are Windows' own: UTF-8 paths that the
// system holds in UTF-16, a rename that replaces, the refusals, the wide command line and its
// wildcards, and a console window that takes wide characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/today.h"
#include "tests/windows/windows_scratch.h"

namespace {

// Names that the ANSI and OEM code pages cannot all spell: "Grüße €", "日本" and an emoji
// outside the basic plane.
const std::string Umlauts =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC";
const std::wstring UmlautsWide = L"Gr\u00FC\u00DFe \u20AC";
const std::string Japanese = "\xE6\x97\xA5\xE6\x9C\xAC";
const std::wstring JapaneseWide = L"\u65E5\u672C";
const std::string Emoji = "\xF0\x9F\x98\x80";
const std::wstring EmojiWide = L"\U0001F600";
// A fullwidth "A": after the emoji in UTF-16's order, before it in UTF-8's.
const std::string WideA = "\xEF\xBC\xA1";
// The first UTF-16 unit of the emoji is 0xD83D, below 0xFF21, while its first UTF-8 byte is 0xF0,
// above 0xEF. A sort over the wrong encoding therefore swaps the two names.
const std::wstring WideAWide = L"\uFF21";

// The scratch directory's path is plain ASCII, so its UTF-8 is its UTF-16 cut to bytes.
std::string Utf8Path(const TestDir& dir, std::string_view name = {}) {
    std::string path(dir.Wide.begin(), dir.Wide.end());
    if (!name.empty()) path += "\\" + std::string(name);
    return path;
}

// Stops at the first call that fails, so true means that the bytes were written, synced and the
// file closed without an error.
bool PutThroughHost(const std::string& path, std::string_view bytes) {
    PathFile file;
    return HostCreatePath(path, file) == 0 && HostWritePath(file, bytes) == 0 &&
           HostSyncPath(file) == 0 && HostClosePath(file) == 0;
}

// Returns a marker text instead of failing, so that the caller's comparison fails and shows which
// step went wrong. One read from offset 0 is asked for the whole size, and the result is cut to
// what arrived.
std::string ReadThroughHost(const std::string& path) {
    PathFile file;
    std::uint64_t size = 0;
    if (HostOpenPath(path, file) != 0 || HostPathSize(file, size) != 0) return "<no open>";
    std::string bytes(size, '\0');
    std::size_t got = 0;
    if (HostReadPath(file, 0, bytes, got) != 0) return "<no read>";
    bytes.resize(got);
    return bytes;
}

// Sorts by bytes, so the tests depend on no order from HostListDirectory. A failed listing is
// recorded as a test failure, but the test goes on.
std::vector<std::string> Listed(const std::string& path) {
    std::vector<std::string> names;
    EXPECT_EQ(HostListDirectory(path, names), 0);
    std::sort(names.begin(), names.end());
    return names;
}

// The "path" values of refolder-mail's JSON, in their order, with JSON's "\\" undone.
std::vector<std::string> JsonPaths(const std::string& output) {
    std::vector<std::string> paths;
    const std::string key = R"({"path": ")";
    for (std::size_t at = output.find(key); at != std::string::npos;
         at = output.find(key, at + 1)) {
        std::string path;
        for (std::size_t i = at + key.size(); i < output.size() && output[i] != '"'; ++i) {
            if (output[i] == '\\') ++i;
            path += output[i];
        }
        paths.push_back(path);
    }
    return paths;
}

}  // namespace

TEST(WindowsToday, NonAsciiNamesGoThroughCreateListInfoAndOpen) {
    const auto dir = FreshDir();
    const std::string names[] = {Umlauts + ".sav", Japanese + ".idx", Emoji + ".cnf"};
    for (const std::string& name : names) {
        ASSERT_TRUE(PutThroughHost(Utf8Path(dir, name), "bytes of " + name)) << name;
    }
    // The system holds them in UTF-16, not in some code page's look-alikes.
    EXPECT_EQ(NamesIn(dir.Wide),
              (std::vector<std::wstring>{UmlautsWide + L".sav", JapaneseWide + L".idx",
                                         EmojiWide + L".cnf"}));
    std::vector<std::string> sorted(std::begin(names), std::end(names));
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Listed(Utf8Path(dir)), sorted);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        PathInfo info;
        ASSERT_EQ(HostPathInfo(Utf8Path(dir, name), info), 0);
        EXPECT_EQ(info.Kind, PathKind::File);
        // The size is counted in UTF-8 bytes, and each file holds its own name, so the three sizes
        // and contents tell the files apart.
        EXPECT_EQ(info.Size, ("bytes of " + name).size());
        EXPECT_EQ(ReadThroughHost(Utf8Path(dir, name)), "bytes of " + name);
    }
}

TEST(WindowsToday, ReplacingRenamesOverAnExistingFile) {
    const auto dir = FreshDir();
    ASSERT_TRUE(PutThroughHost(Utf8Path(dir, "new.tmp"), "new"));
    PutFile(dir.WidePath(L"mail.mbox"), "old");
    ASSERT_EQ(HostReplacePath(Utf8Path(dir, "new.tmp"), Utf8Path(dir, "mail.mbox")), 0);
    // The temporary name must be gone as well: the file is moved over the old one, not copied.
    EXPECT_EQ(NamesIn(dir.Wide), (std::vector<std::wstring>{L"mail.mbox"}));
    EXPECT_EQ(FileBytes(dir.WidePath(L"mail.mbox")), "new");
    EXPECT_EQ(HostSyncDirectoryPath(Utf8Path(dir)), 0);
}

// One code, PathExists, must answer for both calls, whether a file or a directory holds the name,
// so that a caller can test for a taken name without knowing Windows' error codes.
TEST(WindowsToday, ANameThatIsTakenIsPathExists) {
    const auto dir = FreshDir();
    PutFile(dir.WidePath(L"taken.eml"), "first");
    CreateDirectoryW(dir.WidePath(L"box").c_str(), nullptr);
    PathFile file;
    EXPECT_EQ(HostCreatePath(Utf8Path(dir, "taken.eml"), file), PathExists);
    EXPECT_EQ(HostCreatePath(Utf8Path(dir, "TAKEN.EML"), file), PathExists);  // in any case
    EXPECT_EQ(HostCreatePath(Utf8Path(dir, "box"), file), PathExists);
    EXPECT_EQ(HostMakeDirectory(Utf8Path(dir, "box")), PathExists);
    EXPECT_EQ(HostMakeDirectory(Utf8Path(dir, "taken.eml")), PathExists);
    EXPECT_EQ(HostPathErrorText(PathExists), "already exists");
    // The refused calls must not have emptied or replaced the file that was there.
    EXPECT_EQ(FileBytes(dir.WidePath(L"taken.eml")), "first");
    EXPECT_EQ(HostMakeDirectory(Utf8Path(dir, Japanese)), 0);
    EXPECT_EQ(NamesIn(dir.Wide), (std::vector<std::wstring>{L"box", L"taken.eml", JapaneseWide}));
}

// A directory, a device and a pipe must each be refused by the open itself, before a read could
// block, and the PathFile must stay closed.
TEST(WindowsToday, OnlyADiskFileOpensAndNothingWaits) {
    const auto dir = FreshDir();
    CreateDirectoryW(dir.WidePath(L"folder.sav").c_str(), nullptr);
    // A pipe that nobody ever writes to: reading it would wait for ever.
    const std::wstring pipeName =
        L"\\\\.\\pipe\\refolder-today-" + std::to_wstring(GetCurrentProcessId());
    // The pipe has to exist while the loop runs, or its path would be merely a missing file. The
    // process id in its name keeps two test processes running at once from clashing.
    HANDLE pipe =
        CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::string pipePath(pipeName.begin(), pipeName.end());
    for (const std::string& path : {Utf8Path(dir, "folder.sav"), std::string("NUL"), pipePath}) {
        SCOPED_TRACE(path);
        PathFile file;
        EXPECT_EQ(HostOpenPath(path, file), PathNotRegular);
        EXPECT_FALSE(file.IsOpen());
    }
    CloseHandle(pipe);
    EXPECT_EQ(HostPathErrorText(PathNotRegular), "not a regular file");
}

TEST(WindowsToday, InfoTellsKindSizeReadOnlyAndTime) {
    const auto dir = FreshDir();
    PutFile(dir.WidePath(L"kept.sav"), "12345", FILE_ATTRIBUTE_READONLY);
    PathFile file;
    ASSERT_EQ(HostCreatePath(Utf8Path(dir, "dated.cnf"), file), 0);
    // The time is set through the open file, so it comes before the close. A negative count checks
    // that times before 1970 survive the conversion in both directions.
    ASSERT_EQ(HostSetPathTime(file, -86'400), 0);  // a day before 1970
    ASSERT_EQ(HostClosePath(file), 0);
    // A time between seconds, as Windows keeps them in steps of 100 ns.
    HANDLE raw = CreateFileW(dir.WidePath(L"kept.sav").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(raw, INVALID_HANDLE_VALUE);
    // FILETIME counts steps of 100 ns from 1601, and the first term is the distance to 1970. What
    // remains is 1,000,000,000 seconds and 1,234,567 steps, which must come back as 123,456,700
    // nanoseconds.
    constexpr std::uint64_t Ticks =
        116'444'736'000'000'000ULL + 1'000'000'000ULL * 10'000'000 + 1'234'567;
    const FILETIME time{static_cast<DWORD>(Ticks & 0xFFFFFFFFU), static_cast<DWORD>(Ticks >> 32)};
    // The two null pointers leave the creation and access times alone; only the last write time
    // changes. The handle asks just for FILE_WRITE_ATTRIBUTES because a read-only file refuses to
    // be opened for writing data.
    ASSERT_TRUE(SetFileTime(raw, nullptr, nullptr, &time));
    CloseHandle(raw);

    struct InfoCase {
        std::string Name;
        std::uint64_t Size;
        std::int64_t Seconds;
        std::int64_t Nanoseconds;
        PathKind Kind;
        bool ReadOnly;
    };
    // A missing path is an answer and not an error: HostPathInfo still returns 0, with the kind
    // Missing and all else zero. That holds whether the file or the directory above it is missing.
    const InfoCase cases[] = {
        {"kept.sav", 5, 1'000'000'000, 123'456'700, PathKind::File, true},
        {"dated.cnf", 0, -86'400, 0, PathKind::File, false},
        {"gone.sav", 0, 0, 0, PathKind::Missing, false},
        {"gone\\deeper.sav", 0, 0, 0, PathKind::Missing, false},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PathInfo info;
        ASSERT_EQ(HostPathInfo(Utf8Path(dir, c.Name), info), 0);
        EXPECT_EQ(info.Kind, c.Kind);
        EXPECT_EQ(info.Size, c.Size);
        EXPECT_EQ(info.ReadOnly, c.ReadOnly);
        EXPECT_EQ(info.Seconds, c.Seconds);
        EXPECT_EQ(info.Nanoseconds, c.Nanoseconds);
    }
    PathInfo info;
    ASSERT_EQ(HostPathInfo(Utf8Path(dir), info), 0);
    EXPECT_EQ(info.Kind, PathKind::Directory);
}

TEST(WindowsToday, FailuresReadInThePosixHostsWords) {
    const auto dir = FreshDir();
    PutFile(dir.WidePath(L"locked.sav"), "x", FILE_ATTRIBUTE_READONLY);
    PathFile file;
    struct FailureCase {
        const char* Label;
        int Code;
        std::string Text;
    };
    // The calls run while this array is being filled, so each Code is the result of a real
    // failure. Windows tells a missing file, a missing directory and an impossible name apart by
    // different codes, yet all must read the same here.
    const FailureCase cases[] = {
        {"a missing file", HostOpenPath(Utf8Path(dir, "gone.sav"), file),
         "No such file or directory"},
        {"a missing directory", HostOpenPath(Utf8Path(dir, "gone\\mail.sav"), file),
         "No such file or directory"},
        {"a name no file can have", HostOpenPath(Utf8Path(dir, "no*.sav"), file),
         "No such file or directory"},
        {"a directory in a missing one", HostMakeDirectory(Utf8Path(dir, "gone\\box")),
         "No such file or directory"},
        {"erasing a read-only file", HostRemovePath(Utf8Path(dir, "locked.sav")),
         "Permission denied"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(HostPathErrorText(c.Code), c.Text);
    }
    // A code with no words of ours gets the system's, in one line without its full stop.
    const std::string shared = HostPathErrorText(ERROR_SHARING_VIOLATION);
    // Windows' own message texts usually end in a full stop and a line break, which would spoil a
    // message built around them.
    EXPECT_FALSE(shared.empty());
    EXPECT_EQ(shared.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(shared.back(), '.');
}

TEST(WindowsToday, TheCommandLineIsWideAndItsWildcardsAreExpandedInByteOrder) {
    const auto dir = FreshDir();
    CreateDirectoryW(dir.WidePath(L"sub").c_str(), nullptr);
    const std::wstring files[] = {L"b.sav",
                                  L"a.SAV",
                                  L"C.sav",
                                  UmlautsWide + L".sav",
                                  EmojiWide + L".sav",
                                  WideAWide + L".sav",
                                  L"z.txt",
                                  L"sub\\c.sav"};
    for (const std::wstring& name : files) PutFile(dir.WidePath(name), "");
    // This directory matches *.sav, yet it must not appear among the expanded names.
    CreateDirectoryW(dir.WidePath(L"d.sav").c_str(), nullptr);
    struct LineCase {
        const char* Label;
        std::wstring Line;
        std::vector<std::string> Paths;
    };
    // In byte order "C" (0x43) and "G" (0x47) come before "a" (0x61), and the wide A (0xEF) before
    // the emoji (0xF0). The emoji takes two UTF-16 units but must match a single question mark. In
    // the third case "?.SAV" finds c.sav: the file's name is spelled as on the disk, while the
    // given slash or backslash stays.
    const LineCase cases[] = {
        {"files only, in byte order, any case",
         L"refolder-mail list --json *.sav",
         {"C.sav", Umlauts + ".sav", "a.SAV", "b.sav", WideA + ".sav", Emoji + ".sav"}},
        {"one character, also outside the basic plane",
         L"refolder-mail list --json ?.sav",
         {"C.sav", "a.SAV", "b.sav", WideA + ".sav", Emoji + ".sav"}},
        {"the directory part kept as given",
         L"refolder-mail list --json sub\\*.sav sub/?.SAV",
         {"sub\\c.sav", "sub/c.sav"}},
        {"a name no code page spells, from the wide command line",
         L"refolder-mail list --json \"" + UmlautsWide + L".sav\"",
         {Umlauts + ".sav"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // The line starts with the bare program name, so RunProgram is told which executable to
        // start instead of its default.
        const ProgramRun run = RunProgram(c.Line, dir.Wide, {}, L"refolder-mail.exe");
        ASSERT_TRUE(run.Started);
        EXPECT_EQ(run.ExitCode, 0U) << run.Output;
        EXPECT_EQ(JsonPaths(run.Output), c.Paths) << run.Output;
    }
    // A pattern that matches nothing reaches the program as it was given.
    const ProgramRun none =
        RunProgram(L"refolder-mail list none*.sav", dir.Wide, {}, L"refolder-mail.exe");
    // RunProgram catches standard output and standard error in one pipe, so the message is found
    // here whichever of them it was written to.
    EXPECT_EQ(none.Output, "refolder-mail: none*.sav: at byte 0: No such file or directory\n");
    EXPECT_EQ(none.ExitCode, 1U);
}

TEST(WindowsToday, AConsoleShowsACharacterCutBetweenTwoWrites) {
    // AllocConsole fails when the process already has a console. The flag makes sure that only a
    // console made here is freed again.
    const bool made = AllocConsole() != 0;
    HANDLE screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen == INVALID_HANDLE_VALUE) {
        if (made) FreeConsole();
        // Wine has a console only on a terminal: the suite runs this test once more in one.
        if (std::getenv("REFOLDER_TEST_HAS_CONSOLE") != nullptr) FAIL() << "no console";
        GTEST_SKIP() << "no console to write to: Wine makes one only on a terminal";
    }
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    // Puts the new screen buffer in place of standard output, so the host's writes land where they
    // can be read back. The checks from here on are not fatal, so the test always reaches the
    // lines that restore the old handle.
    SetStdHandle(STD_OUTPUT_HANDLE, screen);
    EXPECT_TRUE(HostOutputIsTerminal());
    // "aä€ b", cut inside "ä" and inside "€".
    EXPECT_EQ(HostWriteOutputText("a\xC3"), 0);
    EXPECT_EQ(HostWriteOutputText("\xA4\xE2\x82"), 0);
    EXPECT_EQ(HostWriteOutputText("\xAC b"), 0);
    wchar_t shown[5] = {};
    DWORD read = 0;
    // Reads five cells from the top left corner, one for each expected character, so a stray
    // character in between would push the "b" out.
    EXPECT_TRUE(ReadConsoleOutputCharacterW(screen, shown, 5, COORD{0, 0}, &read));
    EXPECT_EQ(std::wstring(shown, read), L"a\u00E4\u20AC b");
    // Standard output goes back before the screen is closed, so that later output never meets a
    // closed handle.
    SetStdHandle(STD_OUTPUT_HANDLE, output);
    CloseHandle(screen);
    if (made) FreeConsole();
}
