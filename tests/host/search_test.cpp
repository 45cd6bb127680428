// Directory searches: what is visible, in which order, with which mask, and when they fail.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/host/host_files.h"
#include "tests/host/scratch.h"

namespace {

using Names = std::vector<std::string>;

// The child returns a count of at most 8 (four directories, two patterns each), so 99 cannot be
// taken for one.
constexpr int CannotDropRoot = 99;

}  // namespace

TEST(Search, GivesUpperCasedNamesInTheByteOrderOfTheirDosNames) {
    const auto dir = FreshDir();
    // Host order, upper-cased order and signed-byte order all differ from the DOS names' order.
    for (const char* name : {"b", "_", "a1", "~", "\xE9t\xE9", "1", "A.B", "A-B", "a"}) {
        PutFile(dir.HostPath(name), "");
    }
    // Names compare as plain unsigned bytes, dot included: A-B (2D), A.B (2E), A1 (31). The
    // underscore (5F) follows B, though on the host it precedes the lower-case b. In the last name
    // only the t is raised; \xE9 stays as it is and sorts behind "~".
    const Names want = {"1", "A", "A-B", "A.B", "A1", "B", "_", "~", "\xE9T\xE9"};
    EXPECT_EQ(SearchNames(dir.DosPath("*.*")), want);
    EXPECT_EQ(SearchNames(dir.DosPath("*.*"), OrdinaryFiles), want);
}

TEST(Search, MatchesNamesByTheDosPatternRules) {
    const auto dir = FreshDir();
    for (const char* name : {"MAIL", "mail.sav", "MAILS.SAV", "Mailbox.cnf", "SAV", "x.sa"}) {
        PutFile(dir.HostPath(name), "");
    }
    struct PatternCase {
        std::string_view pattern;
        Names want;
    };
    const PatternCase cases[] = {
        {"*.*", {"MAIL", "MAIL.SAV", "MAILBOX.CNF", "MAILS.SAV", "SAV", "X.SA"}},
        {"*", {"MAIL", "SAV"}},
        {"MAIL?", {"MAIL"}},  // "?" also matches the end of the name
        {"MAIL?.SAV", {"MAIL.SAV", "MAILS.SAV"}},
        {"M*X.SAV", {"MAIL.SAV", "MAILS.SAV"}},  // the "X" behind "*" is ignored
        {"*.SAV", {"MAIL.SAV", "MAILS.SAV"}},
        {"*.SA?", {"MAIL.SAV", "MAILS.SAV", "X.SA"}},
        {"mail.*", {"MAIL", "MAIL.SAV"}},
        {"????.???", {"MAIL", "MAIL.SAV", "SAV", "X.SA"}},
        {"MAIL.SAV", {"MAIL.SAV"}},
        {"mail.SAV", {"MAIL.SAV"}},
        {"*.IDX", {}},
        {"MAILBOX", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(SearchNames(dir.DosPath(c.pattern), OrdinaryFiles), c.want);
    }
}

TEST(Search, HidesEveryNameThatIsNoDosName) {
    const auto dir = FreshDir();
    // Spaces, control bytes, an empty base, a trailing dot, a second dot, a base over eight
    // characters or an extension over three each rule a name out: ABCDEFGHI has nine, A.ABCD has
    // four behind the dot.
    std::vector<std::string> hidden = {
        "A B",   " A",    "A.B.C", ".A",   "A.",   "ABCDEFGHI", "A.ABCD", "ABCDEFGHI.A",
        "A\x01", "A\x1F", "A\x7F", "A\tB", "A\nB", "A.\x1B",    "..A",    "A..B"};
    for (const char c : std::string_view("\"*+,:;<=>?[\\]|"))
        hidden.push_back(std::string("A") + c);
    for (const auto& name : hidden) PutFile(dir.HostPath(name), "");
    for (const char* name : {"OK", "\x80X", "X.\xFF", "!#$%&'()", "-@^_`{}~.~!#"}) {
        PutFile(dir.HostPath(name), "");
    }
    const Names visible = {"!#$%&'()", "-@^_`{}~.~!#", "OK", "X.\xFF", "\x80X"};
    EXPECT_EQ(SearchNames(dir.DosPath("*.*")), visible);
    EXPECT_EQ(SearchNames(dir.DosPath("????????.???")), visible);
    // Named exactly, a host name that is no DOS name is not found either.
    for (const auto& name : hidden) {
        if (name.find_first_of("*?") != std::string::npos) continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(SearchNames(dir.DosPath(name)).empty());
    }
}

TEST(Search, MaskChoosesTheKindsOfEntry) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("FILE"), "12345");
    PutFile(dir.HostPath("READONLY"), "123", 0444);
    ASSERT_EQ(mkdir(dir.HostPath("DIR").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.HostPath("FIFO").c_str(), 0644), 0);
    MakeSocket(dir.HostPath("SOCKET"));
    // Link targets are resolved from the directory that holds the link, so plain names reach the
    // entries made above.
    ASSERT_EQ(symlink("FILE", dir.HostPath("TOFILE").c_str()), 0);
    ASSERT_EQ(symlink("DIR", dir.HostPath("TODIR").c_str()), 0);
    ASSERT_EQ(symlink("FIFO", dir.HostPath("TOFIFO").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", dir.HostPath("TODEVICE").c_str()), 0);
    ASSERT_EQ(symlink("NOWHERE", dir.HostPath("DANGLING").c_str()), 0);
    ASSERT_EQ(symlink("LOOP", dir.HostPath("LOOP").c_str()), 0);

    // A link counts as what it leads to, so TOFILE is ordinary and TODIR is not. Links that lead
    // nowhere or to themselves do not make the search fail: they drop out here and are listed
    // under EveryEntry.
    EXPECT_EQ(SearchNames(dir.DosPath("*"), OrdinaryFiles), (Names{"FILE", "READONLY", "TOFILE"}));
    EXPECT_EQ(SearchNames(dir.DosPath("*"), EveryEntry),
              (Names{"DANGLING", "DIR", "FIFO", "FILE", "LOOP", "READONLY", "SOCKET", "TODEVICE",
                     "TODIR", "TOFIFO", "TOFILE"}));
    struct KindCase {
        std::string_view name;
        bool ordinary;
    };
    const KindCase cases[] = {
        {"FILE", true},      {"READONLY", true},  {"TOFILE", true}, {"DIR", false},
        {"FIFO", false},     {"SOCKET", false},   {"TODIR", false}, {"TOFIFO", false},
        {"TODEVICE", false}, {"DANGLING", false}, {"LOOP", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SearchNames(dir.DosPath(c.name), OrdinaryFiles).size(), c.ordinary ? 1U : 0U);
        EXPECT_EQ(SearchNames(dir.DosPath(c.name), EveryEntry).size(), 1U);
    }
}

TEST(Search, ListsEachDosNameOnceHoweverManySpellingsShareIt) {
    const auto dir = FreshDir();
    for (const char* name : {"9.sav", "9.SAV", "mail.sav", "Mail.sav", "MAIL.SAV", "one.sav"}) {
        PutFile(dir.HostPath(name), name);
    }
    ASSERT_EQ(mkdir(dir.HostPath("dir.sav").c_str(), 0755), 0);
    PutFile(dir.HostPath("DIR.SAV"), "");  // a file beside a directory of the same DOS name
    ASSERT_EQ(mkdir(dir.HostPath("sub.sav").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.HostPath("SUB.SAV").c_str(), 0755), 0);

    // DIR.SAV stays because one of its spellings is a file. SUB.SAV is left out because both of
    // its spellings are directories.
    const Names files = {"9.SAV", "DIR.SAV", "MAIL.SAV", "ONE.SAV"};
    EXPECT_EQ(SearchNames(dir.DosPath("*.SAV"), OrdinaryFiles), files);
    EXPECT_EQ(SearchNames(dir.DosPath("*.*"), EveryEntry),
              (Names{"9.SAV", "DIR.SAV", "MAIL.SAV", "ONE.SAV", "SUB.SAV"}));
    // Named without wildcards, the folder search lists the name once as well.
    for (const char* name : {"9.sav", "9.SAV", "MAIL.sav", "mail.SAV", "dir.sav", "DIR.sav"}) {
        SCOPED_TRACE(name);
        // No host entry is spelled MAIL.sav or DIR.sav, and dir.sav is exactly the directory's
        // spelling; each still finds the one DOS name that has a file.
        EXPECT_EQ(SearchNames(dir.DosPath(name), OrdinaryFiles).size(), 1U);
    }
    EXPECT_TRUE(SearchNames(dir.DosPath("sub.SAV"), OrdinaryFiles).empty());
}

TEST(Search, GivesTheSizeOfTheFileBehindTheName) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("mail.sav"), std::string(1234, 'x'));
    PutFile(dir.HostPath("EMPTY"), "");
    // The link's own size would be 8, the length of its target text; 1234 shows that the size
    // comes from the file behind it.
    ASSERT_EQ(symlink("mail.sav", dir.HostPath("LINK.SAV").c_str()), 0);
    struct SizeCase {
        std::string_view pattern;
        std::string_view name;
        std::uint32_t size;
    };
    const SizeCase cases[] = {
        {"MAIL.SAV", "MAIL.SAV", 1234},
        {"M*.*", "MAIL.SAV", 1234},
        {"LINK.SAV", "LINK.SAV", 1234},
        {"EMPTY", "EMPTY", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        HostSearch search;
        HostEntry entry;
        ASSERT_EQ(HostFindFirst(dir.DosPath(c.pattern), OrdinaryFiles, search, entry), 0);
        EXPECT_EQ(entry.Name, c.name);
        EXPECT_EQ(entry.Size, c.size);
    }
}

TEST(Search, WalksTheSnapshotTakenAtFindFirst) {
    const auto dir = FreshDir();
    for (const char* name : {"A.SAV", "B.SAV", "C.SAV"}) PutFile(dir.HostPath(name), "");
    HostSearch search;
    HostEntry entry;
    ASSERT_EQ(HostFindFirst(dir.DosPath("*.SAV"), OrdinaryFiles, search, entry), 0);
    EXPECT_EQ(entry.Name, "A.SAV");
    // What changes on the disk after find-first does not change the walk.
    PutFile(dir.HostPath("AA.SAV"), "");
    PutFile(dir.HostPath("D.SAV"), "");
    // B.SAV is removed before the walk reaches it and is still given, from the snapshot.
    ASSERT_EQ(unlink(dir.HostPath("B.SAV").c_str()), 0);
    Names rest;
    while (HostFindNext(search, entry) == 0) rest.push_back(entry.Name);
    EXPECT_EQ(rest, (Names{"B.SAV", "C.SAV"}));
    EXPECT_NE(HostFindNext(search, entry), 0);  // and stays at its end
    EXPECT_EQ(SearchNames(dir.DosPath("*.SAV")), (Names{"A.SAV", "AA.SAV", "C.SAV", "D.SAV"}));
}

TEST(Search, TwoSearchesKeepTheirOwnPlaces) {
    const auto dir = FreshDir();
    for (const char* name : {"A.SAV", "B.SAV", "C.SAV", "A.CNF", "B.CNF"}) {
        PutFile(dir.HostPath(name), "");
    }
    HostSearch folders;
    HostEntry folder;
    Names seen;
    ASSERT_EQ(HostFindFirst(dir.DosPath("*.SAV"), OrdinaryFiles, folders, folder), 0);
    do {
        seen.push_back(folder.Name);
        // A second search between the steps of the first, as the conversion of a folder makes.
        HostSearch other;
        HostEntry found;
        ASSERT_EQ(HostFindFirst(dir.DosPath("*.CNF"), EveryEntry, other, found), 0);
        EXPECT_EQ(found.Name, "A.CNF");
        ASSERT_EQ(HostFindNext(other, found), 0);
        EXPECT_EQ(found.Name, "B.CNF");
    } while (HostFindNext(folders, folder) == 0);
    // With one shared position the outer walk would end after A.SAV or go on among the CNF names,
    // as the inner search has already reached its last match.
    EXPECT_EQ(seen, (Names{"A.SAV", "B.SAV", "C.SAV"}));
}

TEST(Search, FailsWhenNothingMatchesOrTheDirectoryIsMissing) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("FILE"), "");
    // MISSING does not exist and FILE is no directory, so the last three fail on the path, the
    // first two for want of a match.
    for (const std::string pattern : {"*.SAV", "NONE", "MISSING\\*.*", "FILE\\*.*", "FILE\\X"}) {
        SCOPED_TRACE(pattern);
        HostSearch search;
        HostEntry entry;
        EXPECT_NE(HostFindFirst(dir.DosPath(pattern), EveryEntry, search, entry), 0);
        // A failed find-first must leave the search at its end, so that a find-next on it fails
        // too.
        EXPECT_NE(HostFindNext(search, entry), 0);
    }
}

TEST(Search, FailsWhenTheDirectoryCannotBeReadWhole) {
    const auto dir = FreshDir();
    // Without search permission the kind and size of an entry cannot be told; without read
    // permission the directory cannot be listed. Either must fail, never give a shorter list.
    struct LockCase {
        std::string_view name;
        mode_t mode;
    };
    // In PARTLY one entry of two leads into a directory that cannot be searched.
    const LockCase cases[] = {{"NOLIST", 0311}, {"NOSTAT", 0644}, {"NOTHING", 0}, {"PARTLY", 0755}};
    // The files go in while every directory is still open; after the chmod below an ordinary user
    // could not reach into NOSTAT or NOTHING.
    for (const auto& c : cases) {
        ASSERT_EQ(mkdir(dir.HostPath(c.name).c_str(), 0755), 0);
        PutFile(dir.HostPath(c.name) + "/MAIL.SAV", "x");
    }
    ASSERT_EQ(symlink("../NOTHING/MAIL.SAV", dir.HostPath("PARTLY/NEWS.SAV").c_str()), 0);
    // The modes lock out the owner and everyone else alike, so the test holds whether the child
    // runs as the user who made the directories or as the one root changes to. NOLIST lacks read,
    // NOSTAT lacks search, NOTHING lacks both.
    for (const auto& c : cases) ASSERT_EQ(chmod(dir.HostPath(c.name).c_str(), c.mode), 0);
    // Root passes permission bits by, so the searches run in a child that has given root up.
    const int result = RunInChild([&] {
        if (!DropRoot()) return CannotDropRoot;
        int failures = 0;
        for (const auto& c : cases) {
            // PARTLY is asked for NEWS.SAV, since its MAIL.SAV is readable and could be found by
            // name. NOLIST must fail even for an exact name that could be looked up without
            // listing.
            for (const std::string pattern :
                 {"\\*.SAV", c.name == "PARTLY" ? "\\NEWS.SAV" : "\\MAIL.SAV"}) {
                HostSearch search;
                HostEntry entry;
                if (HostFindFirst(dir.DosPath(c.name) + pattern, OrdinaryFiles, search, entry) ==
                    0) {
                    ++failures;
                }
            }
        }
        return failures;
    });
    // Restored before the result is judged: the searches at the end run in this process, which may
    // not be root.
    for (const auto& c : cases) ASSERT_EQ(chmod(dir.HostPath(c.name).c_str(), 0755), 0);
    if (result == CannotDropRoot) {
        GTEST_SKIP() << "root cannot give up its rights here, and root reads every directory";
    }
    // A child that hung or crashed gives -1, so that fails here as well.
    EXPECT_EQ(result, 0) << "searches that succeeded";
    // With the modes restored the same directories give full lists, so the failures above came
    // from permissions and not from missing files.
    EXPECT_EQ(SearchNames(dir.DosPath("NOSTAT\\*.SAV")), Names{"MAIL.SAV"});
    EXPECT_EQ(SearchNames(dir.DosPath("PARTLY\\*.SAV")), (Names{"MAIL.SAV", "NEWS.SAV"}));
}
