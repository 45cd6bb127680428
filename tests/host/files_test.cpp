// Files by name and by handle: new names, exclusive creates, read-only files, renames, times,
// devices, what may be opened at all, and the keyboard break.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/host/host_files.h"
#include "tests/host/scratch.h"

namespace {

using Names = std::vector<std::string>;

// Keeps only the permission, set-id and sticky bits, without the file type. A path that stat
// cannot reach gives 0, which equals none of the modes compared with it here.
mode_t ModeOf(const std::string& hostPath) {
    struct stat info {};
    return stat(hostPath.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets TZ for the life of the object.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // The old value is copied into a string, because the pointer from getenv may no longer be
        // good once setenv has changed the variable.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        // localtime_r need not look at TZ again by itself, so the C library is told of the change
        // here and once more when the old value is back.
        tzset();
    }
    ~TimeZone() {
        // A TZ that was not set is removed rather than set to "", because the C library takes an
        // empty TZ as UTC and an unset one as the system's zone.
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would put the old zone back a second time, at the end of its own life.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    // Empty when TZ was not set at construction.
    std::optional<std::string> old_;
};

}  // namespace

TEST(NewNames, TakeTheSpellingOfTheSavedFolderFile) {
    struct SpellCase {
        std::string_view saved;  // empty: no saved-folder file beside the new one
        std::string_view asked;
        std::string_view want;
    };
    // The stem and the extension each take their case from the saved-folder file: beside Mail.sav,
    // MAIL.CNF becomes Mail.cnf. The rule works in both directions, so mail.idx beside MAIL.SAV
    // becomes MAIL.IDX. A file with another stem, such as news.sav, has no say, and the name stays
    // as asked.
    const SpellCase cases[] = {
        {"mail.sav", "MAIL.CNF", "mail.cnf"}, {"mail.sav", "MAIL.IDX", "mail.idx"},
        {"mail.sav", "MAIL.TMP", "mail.tmp"}, {"mail.sav", "MAIL.SWP", "mail.swp"},
        {"MAIL.SAV", "MAIL.CNF", "MAIL.CNF"}, {"MAIL.SAV", "mail.idx", "MAIL.IDX"},
        {"Mail.sav", "MAIL.CNF", "Mail.cnf"}, {"", "MAIL.CNF", "MAIL.CNF"},
        {"", "mail.cnf", "mail.cnf"},         {"news.sav", "MAIL.CNF", "MAIL.CNF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.asked) + " beside " + std::string(c.saved));
        // The target of a rename is a new name as much as a created one, so both ways must give
        // the same spelling. Each way gets its own directory, or the second would find the name
        // taken.
        for (const bool byRename : {false, true}) {
            const auto dir = FreshDir();
            Names want = {std::string(c.want)};
            if (!c.saved.empty()) {
                PutFile(dir.HostPath(c.saved), "");
                want.emplace_back(c.saved);
            }
            if (byRename) {
                PutFile(dir.HostPath("SOURCE"), "");
                EXPECT_EQ(HostRename(dir.DosPath("SOURCE"), dir.DosPath(c.asked)), 0);
            } else {
                EXPECT_TRUE(CreateThroughHost(dir.DosPath(c.asked)));
            }
            // The whole listing is compared, so a SOURCE left behind or a second spelling of the
            // new file fails the test too. Sorting puts upper case before lower: MAIL.CNF comes
            // before mail.sav.
            std::sort(want.begin(), want.end());
            EXPECT_EQ(HostNames(dir.Host), want) << (byRename ? "rename" : "create");
        }
    }
}

TEST(NewNames, AnExistingFileIsUsedUnderItsOwnSpelling) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("mail.sav"), "");
    // Beside mail.sav a new file would be spelled mail.cnf. The upper-case name on disk therefore
    // shows whether an existing file keeps its own spelling.
    PutFile(dir.HostPath("MAIL.CNF"), "old ");
    HostHandle handle = NoHandle;
    for (const char* variant : {"MAIL.CNF", "mail.cnf", "Mail.Cnf"}) {
        SCOPED_TRACE(variant);
        // Creating and renaming are both refused for any spelling of a name that is there. Only an
        // open, below, may reach the file.
        EXPECT_NE(HostCreate(dir.DosPath(variant), handle), 0);
        EXPECT_NE(HostRename(dir.DosPath("mail.sav"), dir.DosPath(variant)), 0);
    }
    ASSERT_EQ(HostOpen(dir.DosPath("mail.cnf"), HostAccess::ReadWrite, handle), 0);
    std::uint64_t size = 0;
    ASSERT_EQ(HostFileSize(handle, size), 0);
    // The size is 4, so the write starts just after "old " and the file reads "old new".
    EXPECT_EQ(HostWriteAt(handle, size, std::string_view("new")), 0);
    EXPECT_EQ(HostClose(handle), 0);
    EXPECT_EQ(HostNames(dir.Host), (Names{"MAIL.CNF", "mail.sav"}));
    EXPECT_EQ(FileBytes(dir.HostPath("MAIL.CNF")), "old new");
}

TEST(Create, NeverReplacesOrFollowsAnythingThere) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("KEEP.TXT"), "kept");
    ASSERT_EQ(mkdir(dir.HostPath("DIR").c_str(), 0755), 0);
    // The link's target does not exist. A create that followed the link would make VICTIM, and the
    // listing at the end would show it.
    ASSERT_EQ(symlink("VICTIM", dir.HostPath("LINK.TXT").c_str()), 0);
    // The program reads the directory, then another program puts a file there.
    EXPECT_EQ(SearchNames(dir.DosPath("*.*")), (Names{"DIR", "KEEP.TXT", "LINK.TXT"}));
    // A listing kept from the search above does not have this name, so the create must find the
    // file on the disk itself to be refused.
    PutFile(dir.HostPath("LATE.TXT"), "late");
    for (const char* name : {"KEEP.TXT", "keep.txt", "DIR", "LINK.TXT", "LATE.TXT"}) {
        SCOPED_TRACE(name);
        HostHandle handle = NoHandle;
        EXPECT_NE(HostCreate(dir.DosPath(name), handle), 0);
    }
    EXPECT_EQ(HostNames(dir.Host), (Names{"DIR", "KEEP.TXT", "LATE.TXT", "LINK.TXT"}));
    EXPECT_EQ(FileBytes(dir.HostPath("KEEP.TXT")), "kept");
    EXPECT_EQ(FileBytes(dir.HostPath("LATE.TXT")), "late");
    EXPECT_TRUE(CreateThroughHost(dir.DosPath("NEW.TXT"), "new"));
    EXPECT_EQ(FileBytes(dir.HostPath("NEW.TXT")), "new");
}

TEST(ReadOnly, RefusesEveryChangeButRenameWhoeverRuns) {
    // None of these modes has a write bit for anyone, and the execute bits in 0555 and 0500 must
    // make no difference. Root may write such files as far as the system is concerned, so the
    // refusals below have to come from the mode bits and not from a failed system call.
    for (const mode_t mode : {0444, 0400, 0555, 0500}) {
        // The trace shows the mode in decimal: 0444 appears as 292.
        SCOPED_TRACE(mode);
        const auto dir = FreshDir();
        PutFile(dir.HostPath("MAIL.IDX"), "index", mode);
        // Opening through a link must go by the mode of the file it leads to, not by that of the
        // link.
        ASSERT_EQ(symlink("MAIL.IDX", dir.HostPath("LINK.IDX").c_str()), 0);
        HostHandle handle = NoHandle;
        EXPECT_TRUE(Opens(dir.DosPath("MAIL.IDX"), HostAccess::Read));
        EXPECT_NE(HostOpen(dir.DosPath("MAIL.IDX"), HostAccess::ReadWrite, handle), 0);
        EXPECT_NE(HostOpen(dir.DosPath("LINK.IDX"), HostAccess::ReadWrite, handle), 0);
        EXPECT_NE(HostCreate(dir.DosPath("MAIL.IDX"), handle), 0);
        EXPECT_NE(HostErase(dir.DosPath("MAIL.IDX")), 0);
        EXPECT_EQ(FileBytes(dir.HostPath("MAIL.IDX")), "index");

        // A rename changes the directory entry and not the file, so it is allowed. The mode and
        // the bytes must go along unchanged, and LINK.IDX stays behind pointing at a name that is
        // gone.
        EXPECT_EQ(HostRename(dir.DosPath("MAIL.IDX"), dir.DosPath("MAIL.SWP")), 0);
        EXPECT_EQ(HostNames(dir.Host), (Names{"LINK.IDX", "MAIL.SWP"}));
        EXPECT_EQ(ModeOf(dir.HostPath("MAIL.SWP")), mode);
        EXPECT_EQ(FileBytes(dir.HostPath("MAIL.SWP")), "index");
    }
}

TEST(ReadOnly, AFileThatAnyoneMayWriteIsNotReadOnly) {
    // Each mode has a single write bit: the owner's in 0644, the group's in 0464, the others' in
    // 0446. Any one of them is enough for the file not to count as read-only.
    for (const mode_t mode : {0644, 0464, 0446}) {
        SCOPED_TRACE(mode);
        const auto dir = FreshDir();
        PutFile(dir.HostPath("MAIL.IDX"), "index", mode);
        // Without its own write bit the owner is refused by the host itself, unless root.
        if (geteuid() == 0 || (mode & S_IWUSR) != 0) {
            EXPECT_TRUE(Opens(dir.DosPath("MAIL.IDX"), HostAccess::ReadWrite));
        }
        // Removing a name needs write permission on the directory, not on the file, so this works
        // for an owner without a write bit as well.
        EXPECT_EQ(HostErase(dir.DosPath("MAIL.IDX")), 0);
        EXPECT_TRUE(HostNames(dir.Host).empty());
    }
}

TEST(Rename, NeverReplacesAndMovesNothingWhenItFails) {
    struct RenameCase {
        std::string_view from;
        std::string_view to;
    };
    // Each pair must fail for a reason of its own: a taken name, a directory as the target, a
    // missing directory on the way, or a missing source. "Mail.TMP" is the source's own name in
    // another case, and even that counts as taken.
    const RenameCase cases[] = {
        {"MAIL.TMP", "MAIL.IDX"},
        {"MAIL.TMP", "mail.idx"},  // the target exists under another
                                   // spelling
        {"MAIL.TMP", "Mail.TMP"},  // so does the source itself
        {"MAIL.TMP", "LATE.IDX"},  // put there after the program read the directory
        {"MAIL.TMP", "DIR"},
        {"MAIL.TMP", "MISSING\\MAIL.IDX"},
        {"NONE.TMP", "NEW.IDX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + std::string(c.to));
        const auto dir = FreshDir();
        PutFile(dir.HostPath("MAIL.TMP"), "new index");
        PutFile(dir.HostPath("MAIL.IDX"), "old index");
        ASSERT_EQ(mkdir(dir.HostPath("DIR").c_str(), 0755), 0);
        // The search makes the host read the directory before LATE.IDX appears, so that name is
        // not in anything it may remember.
        EXPECT_FALSE(SearchNames(dir.DosPath("*.*")).empty());
        PutFile(dir.HostPath("LATE.IDX"), "late");
        EXPECT_NE(HostRename(dir.DosPath(c.from), dir.DosPath(c.to)), 0);
        // The same listing is right for every pair. In the last one it also shows that NEW.IDX was
        // not made for a source that does not exist.
        EXPECT_EQ(HostNames(dir.Host), (Names{"DIR", "LATE.IDX", "MAIL.IDX", "MAIL.TMP"}));
        // A rename onto a directory must not move the file into it.
        EXPECT_TRUE(HostNames(dir.HostPath("DIR")).empty());
        EXPECT_EQ(FileBytes(dir.HostPath("MAIL.TMP")), "new index");
        EXPECT_EQ(FileBytes(dir.HostPath("MAIL.IDX")), "old index");
        EXPECT_EQ(FileBytes(dir.HostPath("LATE.IDX")), "late");
    }
}

TEST(Rename, MovesTheFileToAFreeName) {
    const auto dir = FreshDir();
    ASSERT_EQ(mkdir(dir.HostPath("SUB").c_str(), 0755), 0);
    PutFile(dir.HostPath("mail.tmp"), "bytes");
    ASSERT_EQ(HostRename(dir.DosPath("MAIL.TMP"), dir.DosPath("MAIL.IDX")), 0);
    // The directory part is matched without regard to case, so "sub" leads to SUB. The file then
    // moves from one directory to the other under the name asked for.
    ASSERT_EQ(HostRename(dir.DosPath("MAIL.IDX"), dir.DosPath("sub\\MAIL.IDX")), 0);
    EXPECT_EQ(HostNames(dir.Host), Names{"SUB"});
    EXPECT_EQ(HostNames(dir.HostPath("SUB")), Names{"MAIL.IDX"});
    EXPECT_EQ(FileBytes(dir.HostPath("SUB/MAIL.IDX")), "bytes");
}

TEST(Erase, RemovesFilesButNoDirectory) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("mail.tmp"), "");
    ASSERT_EQ(mkdir(dir.HostPath("SUB").c_str(), 0755), 0);
    EXPECT_EQ(HostErase(dir.DosPath("MAIL.TMP")), 0);
    // The name is gone by now, and erasing a missing file is an error rather than a success with
    // nothing to do.
    EXPECT_NE(HostErase(dir.DosPath("MAIL.TMP")), 0);
    // SUB is empty, so it is refused for being a directory and not for what it holds.
    EXPECT_NE(HostErase(dir.DosPath("SUB")), 0);
    EXPECT_EQ(HostNames(dir.Host), Names{"SUB"});
}

TEST(FileTimes, CopyTheOtherFilesTimeExactly) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("MAIL.CNF"), "text");
    PutFile(dir.HostPath("MAIL.IDX"), "index");
    // The first entry leaves the access time alone; the second sets the modification time. The odd
    // second would be lost in the two-second steps of a packed DOS time, and the nanoseconds in a
    // copy of whole seconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {778'000'001, 123'456'789}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.HostPath("MAIL.CNF").c_str(), times, 0), 0);

    HostHandle text = NoHandle;
    HostHandle index = NoHandle;
    // A handle opened for reading is enough to ask for the time. The file whose time is set is
    // opened for writing.
    ASSERT_EQ(HostOpen(dir.DosPath("MAIL.CNF"), HostAccess::Read, text), 0);
    ASSERT_EQ(HostOpen(dir.DosPath("MAIL.IDX"), HostAccess::ReadWrite, index), 0);
    HostFileTime time;
    ASSERT_EQ(HostGetFileTime(text, time), 0);
    EXPECT_EQ(time.Seconds, 778'000'001);
    EXPECT_EQ(time.Nanoseconds, 123'456'789);
    ASSERT_EQ(HostSetFileTime(index, time), 0);
    EXPECT_EQ(HostClose(text), 0);
    EXPECT_EQ(HostClose(index), 0);

    // The time is read back after both handles are closed, so a close that stamped the file anew
    // would be noticed.
    struct stat info {};
    ASSERT_EQ(stat(dir.HostPath("MAIL.IDX").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 778'000'001);
    EXPECT_EQ(info.st_mtim.tv_nsec, 123'456'789);
}

TEST(FileTimes, PackedTimesAreLocalTime) {
    struct PackedCase {
        const char* zone;
        std::uint32_t packed;
        std::int64_t want;
    };
    // The date is in the high half and the time in the low half. In 0x1D2E the year is 14 after
    // 1980, the month 9 and the day 14; in 0x6DBD the hour is 13, the minute 45, and 29 two-second
    // steps make 58. Packed 0 has month 0 and day 0, which count as January 1. In TZ a positive
    // offset lies west of UTC, so local midnight in EST5 comes five hours later than in UTC, and
    // in JST-9 nine hours earlier.
    const PackedCase cases[] = {
        {"UTC0", 0, 315'532'800},  // 1980-01-01 00:00:00
        {"EST5", 0, 315'532'800 + 5 * 3600},
        {"JST-9", 0, 315'532'800 - 9 * 3600},
        {"UTC0", 0x1D2E6DBD, 779'550'358},  // 1994-09-14 13:45:58
        // 1994-07-01 and 1994-01-01 at noon, in summer and in winter time.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 0x1CE16000, 773'064'000 - 2 * 3600},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 0x1C216000, 757'425'600 - 1 * 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.packed));
        // Lives for one round only, so the zone the tests started with is back before the next
        // case and after the loop.
        const TimeZone zone(c.zone);
        const HostFileTime time = HostPackedTime(c.packed);
        EXPECT_EQ(time.Seconds, c.want);
        EXPECT_EQ(time.Nanoseconds, 0);
    }
    // And in whatever zone the tests run in.
    const auto seconds = static_cast<std::time_t>(HostPackedTime(0).Seconds);
    std::tm local{};
    ASSERT_NE(localtime_r(&seconds, &local), nullptr);
    // tm_year counts from 1900 and tm_mon from 0, so 80, 0, 1 is January 1 of 1980.
    EXPECT_EQ(std::vector<int>({local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour,
                                local.tm_min, local.tm_sec}),
              std::vector<int>({80, 0, 1, 0, 0, 0}));
}

TEST(Handles, OnlyADeviceIsACharacterDevice) {
    const auto dir = FreshDir();
    // Opened by the system call, because the host's own open refuses devices. The plain descriptor
    // then serves as a host handle.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    EXPECT_TRUE(HostIsCharacterDevice(null));
    close(null);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    EXPECT_FALSE(HostIsCharacterDevice(pipeEnds[0]));
    EXPECT_FALSE(HostIsCharacterDevice(pipeEnds[1]));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    HostHandle file = NoHandle;
    ASSERT_EQ(HostCreate(dir.DosPath("FILE"), file), 0);
    EXPECT_FALSE(HostIsCharacterDevice(file));
    EXPECT_EQ(HostClose(file), 0);
    // Nothing is opened between the close and this call, so the number cannot belong to another
    // file yet.
    EXPECT_FALSE(HostIsCharacterDevice(file));  // a closed handle is no device
}

TEST(Open, OpensRegularFilesOnly) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("FILE"), "x");
    ASSERT_EQ(mkdir(dir.HostPath("DIR").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.HostPath("FIFO").c_str(), 0644), 0);
    MakeSocket(dir.HostPath("SOCKET"));
    // A relative target is looked up from the directory that holds the link, so "FILE" is the file
    // made above. The links to devices bear ordinary names: only what a name leads to can give
    // them away.
    const char* links[][2] = {{"FILE", "TOFILE"},        {"DIR", "TODIR"},
                              {"FIFO", "TOFIFO"},        {"SOCKET", "TOSOCKET"},
                              {"/dev/zero", "MAIL.IDX"}, {"/dev/null", "MAIL.CNF"},
                              {"NOWHERE", "DANGLING"}};
    for (const auto& link : links) {
        ASSERT_EQ(symlink(link[0], dir.HostPath(link[1]).c_str()), 0);
    }
    EXPECT_TRUE(Opens(dir.DosPath("FILE"), HostAccess::ReadWrite));
    // A link is no reason to refuse; its target is a regular file.
    EXPECT_TRUE(Opens(dir.DosPath("TOFILE"), HostAccess::ReadWrite));

    const std::vector<std::string> refused = {
        dir.DosPath("DIR"),      dir.DosPath("FIFO"),     dir.DosPath("SOCKET"),
        dir.DosPath("TODIR"),    dir.DosPath("TOFIFO"),   dir.DosPath("TOSOCKET"),
        dir.DosPath("MAIL.IDX"), dir.DosPath("MAIL.CNF"), dir.DosPath("DANGLING"),
        "C:\\DEV\\NULL",         "C:\\dev\\zero",         "\\DEV\\TTY"};
    // An open that waits for a FIFO's writer would hang: the child is killed if it does.
    const int opened = RunInChild([&] {
        int count = 0;
        for (const auto& name : refused) {
            for (const auto access : {HostAccess::Read, HostAccess::ReadWrite}) {
                if (Opens(name, access)) {
                    std::fprintf(stderr, "opened %s\n", name.c_str());
                    ++count;
                }
            }
        }
        return count;
    });
    EXPECT_EQ(opened, 0) << "-1: an open hung";
}

TEST(Handles, ReadWriteAndCutAtOffsets) {
    const auto dir = FreshDir();
    HostHandle handle = NoHandle;
    ASSERT_EQ(HostCreate(dir.DosPath("DATA"), handle), 0);
    // Starts at a value that is wrong, so a call that leaves the size untouched does not pass for
    // an empty file.
    std::uint64_t size = 99;
    ASSERT_EQ(HostFileSize(handle, size), 0);
    EXPECT_EQ(size, 0U);
    EXPECT_EQ(HostWriteAt(handle, 0, std::string_view("hello")), 0);
    EXPECT_EQ(HostWriteAt(handle, 10, std::string_view("x")), 0);  // leaves a gap of zeros
    ASSERT_EQ(HostFileSize(handle, size), 0);
    // One byte at offset 10 makes 11, with zeros at offsets 5 to 9.
    EXPECT_EQ(size, 11U);

    char buffer[20];
    std::size_t got = 0;
    // Asks for 20 bytes where only 8 are left. A short read is a success, and got tells how many
    // came: "lo", five zeros and "x".
    ASSERT_EQ(HostReadAt(handle, 3, buffer, got), 0);
    EXPECT_EQ(std::string(buffer, got), std::string("lo\0\0\0\0\0x", 8));
    // Reading at the very end is also a success, with nothing read.
    ASSERT_EQ(HostReadAt(handle, 11, buffer, got), 0);
    EXPECT_EQ(got, 0U);
    // Reading at an offset leaves the handle's own position at the start.
    ASSERT_EQ(HostRead(handle, std::span<char>(buffer, 4), got), 0);
    EXPECT_EQ(std::string(buffer, got), "hell");
    // The read before this moved the handle's position to 4, so "P" replaces the "o" and makes
    // "hellP".
    EXPECT_EQ(HostWrite(handle, std::string_view("P")), 0);

    // Cutting to 6 drops the "x" at offset 10 and keeps "hellP" with one zero. Growing to 8
    // afterwards adds two new zeros and must not bring old bytes back.
    ASSERT_EQ(HostTruncate(handle, 6), 0);
    ASSERT_EQ(HostFileSize(handle, size), 0);
    EXPECT_EQ(size, 6U);
    ASSERT_EQ(HostTruncate(handle, 8), 0);  // a cut beyond the end fills with zeros
    EXPECT_EQ(HostClose(handle), 0);
    EXPECT_EQ(FileBytes(dir.HostPath("DATA")), std::string("hellP\0\0\0", 8));

    ASSERT_EQ(HostOpen(dir.DosPath("DATA"), HostAccess::Read, handle), 0);
    // Both changes must be refused on this handle, though the file itself may be written. The
    // bytes are compared again after the close.
    EXPECT_NE(HostWriteAt(handle, 0, std::string_view("z")), 0);  // opened for reading only
    EXPECT_NE(HostTruncate(handle, 0), 0);
    EXPECT_EQ(HostClose(handle), 0);
    EXPECT_EQ(FileBytes(dir.HostPath("DATA")), std::string("hellP\0\0\0", 8));
}

TEST(Break, EndsTheProcessWithCode255AndWritesNothingMore) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int code = RunInChild([&] {
        close(pipeEnds[0]);
        // Standard output now goes into the pipe, so anything the dying process writes out reaches
        // the parent. The text put there has no newline, which would flush it if the stream were
        // line-buffered.
        if (dup2(pipeEnds[1], STDOUT_FILENO) < 0) return 1;
        HostInstallBreakHandler();
        // Held in the stream's buffer: a break must not push it out.
        std::fputs("pending", stdout);
        // raise returns only after the handler has run, so code 2 means that the break did not end
        // the process.
        std::raise(SIGINT);
        return 2;
    });
    // The parent's copy of the writing end must go before the read. As long as one is open, an
    // empty pipe makes read wait instead of giving 0 for the end.
    close(pipeEnds[1]);
    char buffer[16];
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    close(pipeEnds[0]);
    EXPECT_EQ(code, 255);
    EXPECT_EQ(got, 0);
}

TEST(Break, AClosedPipeFailsAWriteInsteadOfEndingTheProcess) {
    const int code = RunInChild([] {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return 1;
        // With no reader left, a write raises SIGPIPE, which by default ends the process. This
        // runs in a child so that the test program would survive that.
        close(pipeEnds[0]);
        HostInstallBreakHandler();
        // Code 0 means the write gave an error, as it should; 2 means it claimed success, and 1
        // that there was no pipe to test with.
        return HostWrite(pipeEnds[1], std::string_view("line\n")) != 0 ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

TEST(Flushes, PutFilesAndDirectoriesOnTheDisk) {
    const TestDir dir = FreshDir();
    PutFile(dir.HostPath("a.cnf"), "text\r\n");
    PutFile(dir.HostPath("r.cnf"), "read-only\r\n", 0444);
    // Flushing must not depend on write access: it has to work on a handle opened for reading, and
    // on a file that is itself read-only.
    for (const auto& [name, access] :
         {std::pair{"A.CNF", HostAccess::ReadWrite}, std::pair{"A.CNF", HostAccess::Read},
          std::pair{"R.CNF", HostAccess::Read}}) {
        SCOPED_TRACE(name);
        HostHandle handle = NoHandle;
        ASSERT_EQ(HostOpen(dir.DosPath(name), access, handle), 0);
        EXPECT_EQ(HostSyncData(handle), 0);
        EXPECT_EQ(HostSyncFile(handle), 0);
        EXPECT_EQ(HostClose(handle), 0);
    }
    // These two must give EBADF itself, not just some error.
    EXPECT_EQ(HostSyncData(NoHandle), EBADF);
    EXPECT_EQ(HostSyncFile(NoHandle), EBADF);
    // The directory that holds a name, whether or not the name is there.
    EXPECT_EQ(HostSyncDirectory(dir.DosPath("A.CNF")), 0);
    EXPECT_EQ(HostSyncDirectory(dir.DosPath("NEW.IDX")), 0);
    // A name without a directory part stands for the current directory.
    EXPECT_EQ(HostSyncDirectory("NEW.IDX"), 0);
    EXPECT_NE(HostSyncDirectory(dir.DosPath("MISSING\\NEW.IDX")), 0);
    // Asking for the directory of NEW.IDX must not create the file.
    EXPECT_EQ(HostNames(dir.Host), (Names{"a.cnf", "r.cnf"}));
}
