// What a search and a name see on Windows: attributes, device names, short names, the OEM code
// page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/host/host_files.h"
#include "tests/windows/windows_scratch.h"

namespace {

using Names = std::vector<std::string>;

// The short name that Windows gives an entry, or its own name when it has none.
std::string ShortName(const std::wstring& path) {
    wchar_t alias[MAX_PATH];
    const DWORD length = GetShortPathNameW(path.c_str(), alias, MAX_PATH);
    std::wstring shortPath(alias, length < MAX_PATH ? length : 0);
    shortPath.erase(0, shortPath.find_last_of(L'\\') + 1);
    return {shortPath.begin(), shortPath.end()};
}

}  // namespace

TEST(WindowsSearch, OrdinaryFilesLeaveOutHiddenSystemAndDirectoryEntries) {
    const auto dir = FreshDir();
    PutFile(dir.WidePath(L"plain.sav"), "");
    PutFile(dir.WidePath(L"fixed.sav"), "", FILE_ATTRIBUTE_READONLY);
    PutFile(dir.WidePath(L"hidden.sav"), "", FILE_ATTRIBUTE_HIDDEN);
    PutFile(dir.WidePath(L"system.sav"), "", FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(CreateDirectoryW(dir.WidePath(L"box.sav").c_str(), nullptr));
    ASSERT_NE(GetFileAttributesW(dir.WidePath(L"hidden.sav").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0U)
        << "the file system keeps no hidden attribute";
    EXPECT_EQ(SearchNames(dir.DosPath("*.SAV"), OrdinaryFiles), (Names{"FIXED.SAV", "PLAIN.SAV"}));
    EXPECT_EQ(SearchNames(dir.DosPath("*.SAV"), EveryEntry),
              (Names{"BOX.SAV", "FIXED.SAV", "HIDDEN.SAV", "PLAIN.SAV", "SYSTEM.SAV"}));
    // Named exactly, the same.
    for (const char* name : {"HIDDEN.SAV", "SYSTEM.SAV", "BOX.SAV"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SearchNames(dir.DosPath(name), OrdinaryFiles), Names{});
        EXPECT_EQ(SearchNames(dir.DosPath(name), EveryEntry), Names{name});
    }
}

TEST(WindowsSearch, NeverSeesOrOpensAShortNameMadeForALongOne) {
    const auto dir = FreshDir();
    PutFile(dir.WidePath(L"a.savings"), "not a saved folder\r\n");
    PutFile(dir.WidePath(L"b.sav"), "");
    const std::string alias = ShortName(dir.WidePath(L"a.savings"));
    ASSERT_NE(alias, "");
    ASSERT_NE(alias, "a.savings") << "the file system makes no short names";
    // Windows' own search finds the long name through its short name; this one does not.
    EXPECT_EQ(SearchNames(dir.DosPath("*.SAV"), OrdinaryFiles), Names{"B.SAV"});
    EXPECT_EQ(SearchNames(dir.DosPath("*.*"), EveryEntry), Names{"B.SAV"});
    EXPECT_EQ(SearchNames(dir.DosPath(alias), EveryEntry), Names{});
    EXPECT_FALSE(Opens(dir.DosPath(alias), HostAccess::Read));
    EXPECT_NE(HostErase(dir.DosPath(alias)), 0);
    EXPECT_NE(HostRename(dir.DosPath(alias), dir.DosPath("C.SAV")), 0);
    EXPECT_FALSE(CreateThroughHost(dir.DosPath(alias), "x"));
    EXPECT_EQ(NamesIn(dir.Wide), (std::vector<std::wstring>{L"a.savings", L"b.sav"}));
    EXPECT_EQ(FileBytes(dir.WidePath(L"a.savings")), "not a saved folder\r\n");

    // Nor does a directory's short name lead anywhere.
    ASSERT_TRUE(CreateDirectoryW(dir.WidePath(L"long directory").c_str(), nullptr));
    PutFile(dir.WidePath(L"long directory\\mail.sav"), "");
    const std::string directoryAlias = ShortName(dir.WidePath(L"long directory"));
    ASSERT_NE(directoryAlias, "long directory");
    EXPECT_EQ(SearchNames(dir.DosPath(directoryAlias + "\\*.SAV"), EveryEntry), Names{});
    EXPECT_FALSE(Opens(dir.DosPath(directoryAlias + "\\MAIL.SAV"), HostAccess::Read));
}

TEST(WindowsNames, DeviceNamesAreRefusedByNameAndInvisible) {
    const auto dir = FreshDir();
    // Files that only the "\\?\" form can make: no search shows them, no name opens them.
    PutFile(dir.WidePath(L"NUL.SAV"), "");
    PutFile(dir.WidePath(L"com1"), "");
    PutFile(dir.WidePath(L"ok.sav"), "");
    EXPECT_EQ(SearchNames(dir.DosPath("*.*"), EveryEntry), Names{"OK.SAV"});
    const char* devices[] = {"CON",     "con.sav", "PRN",    "AUX.IDX", "NUL",
                             "NUL.SAV", "COM1",    "com9.x", "LPT1",    "LPT9.TMP",
                             "CONIN$",  "CONOUT$", "COM\xFD"};  // the superscript two of code page
                                                                // 437
    for (const char* name : devices) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Opens(dir.DosPath(name), HostAccess::Read));
        EXPECT_FALSE(Opens(dir.DosPath(name), HostAccess::ReadWrite));
        EXPECT_FALSE(CreateThroughHost(dir.DosPath(name), "x"));
        EXPECT_EQ(SearchNames(dir.DosPath(name), EveryEntry), Names{});
        EXPECT_NE(HostRename(dir.DosPath("OK.SAV"), dir.DosPath(name)), 0);
    }
    // Names that only look like one are ordinary.
    for (const char* name : {"COM0.SAV", "LPT.SAV", "CONSOLE.SAV", "NULL", "COM10"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(CreateThroughHost(dir.DosPath(name), "x"));
    }
    EXPECT_EQ(NamesIn(dir.Wide),
              (std::vector<std::wstring>{L"COM0.SAV", L"COM10", L"CONSOLE.SAV", L"LPT.SAV",
                                         L"NUL.SAV", L"NULL", L"com1", L"ok.sav"}));
}

TEST(WindowsNames, AreBytesOfTheOemCodePageAndNoLookAlikes) {
    if (GetOEMCP() != 437) GTEST_SKIP() << "written for code page 437, not " << GetOEMCP();
    const auto dir = FreshDir();
    PutFile(dir.WidePath(L"\u00E9t\u00E9.sav"), "summer\r\n");  // 0x82 T 0x82
    PutFile(dir.WidePath(L"\u0101.sav"), "");   // a with macron: the best fit would be "A"
    PutFile(dir.WidePath(L"\u0416.sav"), "");   // Cyrillic: no byte of the code page spells it
    PutFile(dir.WidePath(L"\u20AC.sav"), "");   // the euro sign, which code page 437 lacks
    PutFile(dir.WidePath(L"x\u007F.sav"), "");  // DEL is no DOS name character
    EXPECT_EQ(SearchNames(dir.DosPath("*.SAV"), EveryEntry), Names{"\x82T\x82.SAV"});
    EXPECT_EQ(ReadThroughHost(dir.DosPath("\x82t\x82.sav")), "summer\r\n");
    // Letter case beyond a to z is the file system's: E acute is the capital of e acute.
    EXPECT_EQ(ReadThroughHost(dir.DosPath("\x90T\x90.SAV")), "summer\r\n");
    EXPECT_FALSE(Opens(dir.DosPath("A.SAV"), HostAccess::Read));
    EXPECT_EQ(SearchNames(dir.DosPath("?.SAV"), EveryEntry), Names{});

    EXPECT_TRUE(CreateThroughHost(dir.DosPath("\x9A"
                                              "BER.TXT"),
                                  "u"));  // U umlaut
    EXPECT_EQ(FileBytes(dir.WidePath(L"\u00DCBER.TXT")), "u");
    EXPECT_TRUE(HostRename(dir.DosPath("\x9A"
                                       "BER.TXT"),
                           dir.DosPath("\xE1.TXT")) == 0);
    EXPECT_EQ(FileBytes(dir.WidePath(L"\u00DF.TXT")), "u");  // sharp s
}
