// What the host remembers of a directory stays true through the program's own creates, renames
// and erases, and spares it reading a large directory again for every name.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/host/host_files.h"
#include "tests/host/scratch.h"

namespace {

using Names = std::vector<std::string>;

// Asks by searching, without opening the file, so the tests can check that searches and opens
// agree on what is there.
bool Found(std::string_view name) {
    HostSearch search;
    HostEntry entry;
    return HostFindFirst(name, EveryEntry, search, entry) == 0;
}

}  // namespace

TEST(NameCache, FollowsTheProgramsOwnChanges) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("mail.sav"), "");
    // One round as a folder's conversion makes it, again and again, every probe asking by name.
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        if (round % 5 == 0) {
            // At the start there is only mail.sav; from round 5 on the .cnf and .idx files are
            // there too. Listing only in every fifth round leaves the others to probes by name.
            EXPECT_EQ(SearchNames(dir.DosPath("*.*")).size(), round == 0 ? 1U : 3U);
        }
        ASSERT_TRUE(CreateThroughHost(dir.DosPath("MAIL.TMP"), "staged"));
        EXPECT_TRUE(Found(dir.DosPath("MAIL.TMP")));
        EXPECT_EQ(ReadThroughHost(dir.DosPath("MAIL.TMP")), "staged");
        HostHandle handle = NoHandle;
        // The file was created as MAIL.TMP a moment ago, so the other case must already count as
        // taken.
        EXPECT_NE(HostCreate(dir.DosPath("mail.tmp"), handle), 0);
        EXPECT_EQ(HostErase(dir.DosPath("MAIL.TMP")), 0);
        // After the erase a search, an open and a second erase must all find the name gone.
        EXPECT_FALSE(Found(dir.DosPath("MAIL.TMP")));
        EXPECT_FALSE(Opens(dir.DosPath("MAIL.TMP"), HostAccess::Read));
        EXPECT_NE(HostErase(dir.DosPath("MAIL.TMP")), 0);

        // A rename never replaces a file, so from the second round on the old index must step
        // aside to MAIL.SWP before the new one can take its name.
        if (round > 0) {
            ASSERT_EQ(HostRename(dir.DosPath("MAIL.IDX"), dir.DosPath("MAIL.SWP")), 0);
            EXPECT_FALSE(Found(dir.DosPath("MAIL.IDX")));
            EXPECT_TRUE(Found(dir.DosPath("MAIL.SWP")));
        }
        // The round's number is the content, so reading an index left from an earlier round would
        // show.
        ASSERT_TRUE(CreateThroughHost(dir.DosPath("MAIL.TMP"), std::to_string(round)));
        ASSERT_EQ(HostRename(dir.DosPath("MAIL.TMP"), dir.DosPath("MAIL.IDX")), 0);
        EXPECT_FALSE(Found(dir.DosPath("MAIL.TMP")));
        EXPECT_EQ(ReadThroughHost(dir.DosPath("MAIL.IDX")), std::to_string(round));
        if (round > 0) {
            EXPECT_EQ(HostErase(dir.DosPath("MAIL.SWP")), 0);
        } else {
            // Made in the first round only; a second create would be refused, because the file
            // stays.
            ASSERT_TRUE(CreateThroughHost(dir.DosPath("MAIL.CNF")));
        }
        // On the disk the new names follow the lower case of mail.sav, while a search gives them
        // in upper case, as the last check shows.
        EXPECT_EQ(HostNames(dir.Host), (Names{"mail.cnf", "mail.idx", "mail.sav"}));
    }
    EXPECT_EQ(SearchNames(dir.DosPath("*.*")), (Names{"MAIL.CNF", "MAIL.IDX", "MAIL.SAV"}));
}

TEST(NameCache, AnEraseOrRenameByAnotherSpellingIsFollowed) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("Mail.Sav"), "");
    ASSERT_TRUE(CreateThroughHost(dir.DosPath("MAIL.TMP")));
    // Mail.Sav has a capital at the start of both halves, so MAIL.TMP becomes Mail.Tmp.
    EXPECT_EQ(HostNames(dir.Host), (Names{"Mail.Sav", "Mail.Tmp"}));
    ASSERT_EQ(HostRename(dir.DosPath("mail.TMP"), dir.DosPath("mail.IDX")), 0);
    EXPECT_EQ(HostNames(dir.Host), (Names{"Mail.Idx", "Mail.Sav"}));
    EXPECT_TRUE(Found(dir.DosPath("MAIL.IDX")));
    EXPECT_FALSE(Found(dir.DosPath("Mail.Tmp")));
    ASSERT_TRUE(CreateThroughHost(dir.DosPath("mail.tmp")));
    ASSERT_EQ(HostErase(dir.DosPath("MAIL.IDX")), 0);
    EXPECT_FALSE(Found(dir.DosPath("mail.idx")));
    // The name was in use until the erase above. If the host still remembered it, this rename
    // would be refused as onto a file that is there.
    ASSERT_EQ(HostRename(dir.DosPath("MAIL.TMP"), dir.DosPath("MAIL.IDX")), 0);
    EXPECT_EQ(HostNames(dir.Host), (Names{"Mail.Idx", "Mail.Sav"}));
}

TEST(NameCache, ALargeDirectoryIsNotReadAgainForEveryName) {
    const auto dir = FreshDir();
    constexpr int FileCount = 10'000;
    auto hostName = [](int i) {
        char name[16];
        // The number 7 gives "f00007.sav", ten characters, which fit the buffer with the closing
        // zero.
        std::snprintf(name, sizeof name, "f%05d.sav", i);
        return std::string(name);
    };
    for (int i = 0; i < FileCount; ++i) {
        // Made by system calls and not through the host, so it has not seen these names being
        // created.
        const int fd =
            open(dir.HostPath(hostName(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    using Clock = std::chrono::steady_clock;
    // What one reading of the directory costs, at best.
    auto scan = Clock::duration::max();
    // The shortest of five is taken, as the one least disturbed by other work on the machine.
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(HostNames(dir.Host).size(), static_cast<std::size_t>(FileCount));
        scan = std::min(scan, Clock::now() - start);
    }
    // Names asked in upper case, so every one needs the case-insensitive match.
    ASSERT_TRUE(Opens(dir.DosPath("F00000.SAV"), HostAccess::Read));
    constexpr int Lookups = 2'000;
    // The clock starts after the open above, so the first reading of the directory is not counted.
    const auto start = Clock::now();
    for (int i = 0; i < Lookups; ++i) {
        // 7919 shares no factor with 10,000, so the 2,000 numbers are all different and jump about
        // the directory: 0, 7919, 5838 and so on.
        const int n = (i * 7919) % FileCount;
        std::string name = hostName(n);
        // toupper is undefined for negative values other than EOF, hence the step through unsigned
        // char.
        for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_TRUE(Opens(dir.DosPath(name), HostAccess::Read)) << name;
        // Makes 200 pairs of create and erase. A host that read the directory again after each
        // change would need some 400 scans, twice the limit below.
        if (i % 10 == 0) {
            ASSERT_TRUE(CreateThroughHost(dir.DosPath("F" + std::to_string(n) + ".TMP")));
            ASSERT_EQ(HostErase(dir.DosPath("F" + std::to_string(n) + ".TMP")), 0);
        }
    }
    const auto lookups = Clock::now() - start;
    // Reading the directory for each name would cost Lookups scans; a tenth of that leaves
    // a wide margin for a busy machine either way.
    EXPECT_LT(lookups, scan * (Lookups / 10))
        << "lookups took " << std::chrono::duration<double, std::milli>(lookups).count()
        << " ms, one scan " << std::chrono::duration<double, std::milli>(scan).count() << " ms";
}
