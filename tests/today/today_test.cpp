// Today's services on the POSIX host, in scratch directories: files by their host paths, what
// may be opened at all, new files that never replace, renames that do, times, directories, and
// the arguments as they come. Run as root too.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/today.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// An empty name gives the root with a separator at its end, which TodayInfo uses to ask about a
// directory.
std::string At(const Scratch& scratch, std::string_view name) {
    return (scratch.Root / name).string();
}

// One HostReadPath call into a buffer of count zero bytes, which is then cut to the number of
// bytes reported. A short read therefore compares as a shorter string, not as one with zeros
// behind it. The result code goes out through code, so callers look at it in a statement after the
// call.
std::string ReadThrough(const PathFile& file, std::uint64_t offset, std::size_t count, int& code) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    code = HostReadPath(file, offset, std::span(bytes.data(), bytes.size()), got);
    bytes.resize(got);
    return bytes;
}

// Binding is what makes the name in the file system, and closing the descriptor leaves that name
// behind for the test to open. A failed ASSERT here ends only this helper; the calling test runs
// on.
void MakeSocketAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that at least one zero of the cleared address stays behind the copied
    // path.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

// HostOpenPath's code for the path, from a child that is killed when it waits on the path
// rather than refusing it; -1 then.
int OpenCodeInChild(const std::string& path) {
    // The open runs in a process of its own because a blocking open could not be given up from
    // inside the test.
    const pid_t child = fork();
    if (child == 0) {
        PathFile file;
        const int code = HostOpenPath(path, file);
        // An exit status carries only eight bits, so the code is folded into three values: 0 for
        // PathNotRegular, 1 for an open that succeeded, 2 for any other failure. _exit skips the
        // exit handlers and stream buffers that the child took over from the test process.
        _exit(code == PathNotRegular ? 0 : code == 0 ? 1 : 2);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs. The loop looks every 5 ms and
    // gives up after 10 seconds, measured on the steady clock so that a change of the system time
    // cannot shorten or stretch the wait.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The second waitpid blocks until the killed child is gone and collects it, so no
            // zombie stays behind.
            kill(child, SIGKILL);
            (void)waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal has no exit status to decode, so it gives -1 as well.
    if (!WIFEXITED(status)) return -1;
    const int exit = WEXITSTATUS(status);
    // Undoes the folding of the child's exit. Status 2 comes back as 1, which stands for any other
    // failure and is not the code HostOpenPath gave.
    return exit == 0 ? PathNotRegular : exit == 1 ? 0 : 1;
}

}  // namespace

TEST(TodayOpen, ReadsAtAnyOffsetAndShortOnlyAtTheEnd) {
    Scratch scratch;
    ASSERT_TRUE(WriteWhole(scratch.Root / "a.sav", "0123456789"));
    PathFile file;
    ASSERT_EQ(HostOpenPath(At(scratch, "a.sav"), file), 0);
    std::uint64_t size = 0;
    EXPECT_EQ(HostPathSize(file, size), 0);
    EXPECT_EQ(size, 10U);
    struct ReadCase {
        std::uint64_t offset;
        std::size_t count;
        std::string_view want;
    };
    // All cases share one open file and jump backwards as well as forwards, so a read that used a
    // running position instead of its offset would show. Offset 8 with count 4 meets the end after
    // bytes 8 and 9 and gives "89".
    const ReadCase cases[] = {
        {3, 4, "3456"},
        {8, 4, "89"},  // short: the end of the file
        {10, 4, ""},
        {std::uint64_t{1} << 40, 4, ""},  // far behind the end is the end, not a failure
        {0, 0, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.offset);
        int code = -1;
        EXPECT_EQ(ReadThrough(file, c.offset, c.count, code), c.want);
        EXPECT_EQ(code, 0);
    }
}

TEST(TodayOpen, RefusesWhatIsNoRegularFileWithoutWaitingOnIt) {
    Scratch scratch;
    ASSERT_EQ(mkfifo(At(scratch, "fifo.cnf").c_str(), 0644), 0);
    MakeSocketAt(At(scratch, "socket.cnf"));
    // A directory can be opened for reading on POSIX without an error, so a successful open alone
    // does not tell it from a file.
    fs::create_directory(scratch.Root / "dir.sav");
    fs::create_symlink(scratch.Root / "fifo.cnf", scratch.Root / "link.cnf");
    const std::string refused[] = {
        At(scratch, "fifo.cnf"),  // no writer: a blocking open would wait for ever
        At(scratch, "link.cnf"),  // a link to the FIFO
        At(scratch, "socket.cnf"), At(scratch, "dir.sav"), "/dev/null", "/dev/zero", "/dev/tty",
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        // Not every host has all of these devices; a path that is not found is passed over instead
        // of failing the test.
        if (!Exists(path)) continue;
        EXPECT_EQ(OpenCodeInChild(path), PathNotRegular);
    }
    EXPECT_EQ(HostPathErrorText(PathNotRegular), "not a regular file");
}

TEST(TodayOpen, FollowsALinkToAFileAndFailsOnWhatIsMissing) {
    Scratch scratch;
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.sav", "bytes"));
    // A relative link target is looked up from the link's own directory, so both links point into
    // the scratch directory whatever the working directory is.
    fs::create_symlink("mail.sav", scratch.Root / "link.sav");
    fs::create_symlink("gone.sav", scratch.Root / "dangling.sav");
    PathFile file;
    EXPECT_EQ(HostOpenPath(At(scratch, "link.sav"), file), 0);
    int code = -1;
    EXPECT_EQ(ReadThrough(file, 0, 16, code), "bytes");
    // Three ways of being missing: no such name, a link whose target is not there, and a path that
    // goes through a regular file. Each must give an ordinary error, distinct from PathNotRegular,
    // with a text to show and no file left open.
    for (const char* name : {"gone.sav", "dangling.sav", "mail.sav/inner.sav"}) {
        SCOPED_TRACE(name);
        PathFile missing;
        const int failed = HostOpenPath(At(scratch, name), missing);
        EXPECT_NE(failed, 0);
        EXPECT_NE(failed, PathNotRegular);
        EXPECT_FALSE(missing.IsOpen());
        EXPECT_FALSE(HostPathErrorText(failed).empty());
    }
}

TEST(TodayCreate, NeverTakesANameThatIsThere) {
    Scratch scratch;
    ASSERT_TRUE(WriteWhole(scratch.Root / "taken.eml", "old"));
    fs::create_directory(scratch.Root / "dir.eml");
    // A link to nowhere is taken too: creating through it would make a file elsewhere.
    fs::create_symlink(scratch.Root / "elsewhere.eml", scratch.Root / "dangling.eml");
    // Taken once the names are in place. Comparing it after the three refusals shows that none of
    // them changed, added or removed anything, while the check on elsewhere.eml covers the target
    // of the dangling link.
    const Files before = TakeSnapshot(scratch.Root);
    for (const char* name : {"taken.eml", "dir.eml", "dangling.eml"}) {
        SCOPED_TRACE(name);
        PathFile file;
        EXPECT_EQ(HostCreatePath(At(scratch, name), file), PathExists);
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(TakeSnapshot(scratch.Root), before);
    EXPECT_FALSE(Exists(scratch.Root / "elsewhere.eml"));
}

TEST(TodayCreate, WritesInOrderAndSetsTheTime) {
    Scratch scratch;
    const std::string path = At(scratch, "new.eml");
    PathFile file;
    ASSERT_EQ(HostCreatePath(path, file), 0);
    EXPECT_EQ(HostWritePath(file, std::string_view("From a\r\n")), 0);
    // An empty write succeeds and adds nothing to Position: 8 bytes, then 0, then 5 make the 13
    // checked below.
    EXPECT_EQ(HostWritePath(file, std::string_view("")), 0);
    EXPECT_EQ(HostWritePath(file, std::string_view("body\n")), 0);
    EXPECT_EQ(file.Position, 13U);
    EXPECT_EQ(HostSyncPath(file), 0);
    // 1994-09-14 13:45 UTC, as a message's date is given to its file.
    EXPECT_EQ(HostSetPathTime(file, 779550300), 0);
    // The time is set after the last write, since a later write would move the modification time
    // to the present. Closing must leave it as set, which the HostPathInfo below confirms.
    EXPECT_EQ(HostClosePath(file), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadWhole(path), "From a\r\nbody\n");
    PathInfo info;
    ASSERT_EQ(HostPathInfo(path, info), 0);
    EXPECT_EQ(info.Kind, PathKind::File);
    EXPECT_EQ(info.Size, 13U);
    EXPECT_EQ(info.Seconds, 779550300);
    EXPECT_EQ(info.Nanoseconds, 0);
    EXPECT_EQ(HostClosePath(file), 0);  // closing twice is harmless
}

TEST(TodayCreate, AMovedFileIsClosedOnceByItsNewOwner) {
    Scratch scratch;
    PathFile first;
    ASSERT_EQ(HostCreatePath(At(scratch, "a.eml"), first), 0);
    ASSERT_EQ(HostWritePath(first, std::string_view("abc")), 0);
    // The write position moves along with the open file: three bytes are written through first,
    // and second goes on from 3.
    PathFile second = std::move(first);
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_EQ(second.Position, 3U);
    PathFile third;
    ASSERT_EQ(HostCreatePath(At(scratch, "b.eml"), third), 0);
    third = std::move(second);  // closes b.eml, takes a.eml
    // Goes behind "abc" in a.eml, although third was opened on b.eml. That b.eml ends up empty
    // shows that nothing written after the assignment reached it.
    EXPECT_EQ(HostWritePath(third, std::string_view("def")), 0);
    EXPECT_EQ(HostClosePath(third), 0);
    EXPECT_EQ(ReadWhole(scratch.Root / "a.eml"), "abcdef");
    EXPECT_EQ(ReadWhole(scratch.Root / "b.eml"), "");
}

TEST(TodayRename, ReplacesWhatStandsAtTheNewName) {
    Scratch scratch;
    ASSERT_TRUE(WriteWhole(scratch.Root / "new.tmp", "new"));
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.mbox", "old"));
    // A POSIX rename needs write permission on the directory, not on the file it replaces, so a
    // read-only target must not stop it.
    ASSERT_EQ(chmod(At(scratch, "mail.mbox").c_str(), 0444), 0);
    EXPECT_EQ(HostReplacePath(At(scratch, "new.tmp"), At(scratch, "mail.mbox")), 0);
    EXPECT_EQ(TakeSnapshot(scratch.Root), (Files{{"mail.mbox", "new"}}));
    EXPECT_EQ(HostReplacePath(At(scratch, "mail.mbox"), At(scratch, "other.mbox")), 0);
    EXPECT_EQ(TakeSnapshot(scratch.Root), (Files{{"other.mbox", "new"}}));
    // A rename whose source is missing fails and must leave the target alone; the removal below
    // succeeds only if other.mbox is still there.
    EXPECT_NE(HostReplacePath(At(scratch, "gone.tmp"), At(scratch, "other.mbox")), 0);
    EXPECT_EQ(HostSyncDirectoryPath(scratch.Root.string()), 0);
    EXPECT_EQ(HostRemovePath(At(scratch, "other.mbox")), 0);
    EXPECT_NE(HostRemovePath(At(scratch, "other.mbox")), 0);
    EXPECT_EQ(TakeSnapshot(scratch.Root), Files{});
}

TEST(TodayDirectories, AreMadeOnceAndListedAsTheHostSpellsThem) {
    Scratch scratch;
    const std::string made = At(scratch, "Maildir");
    EXPECT_EQ(HostMakeDirectory(made), 0);
    EXPECT_EQ(HostMakeDirectory(made), PathExists);
    ASSERT_TRUE(WriteWhole(scratch.Root / "file", ""));
    // The same code for a plain file in the way as for a directory, so PathExists alone does not
    // tell the caller that a directory stands there.
    EXPECT_EQ(HostMakeDirectory(At(scratch, "file")), PathExists);
    EXPECT_NE(HostMakeDirectory(At(scratch, "gone/sub")), 0);
    // A name with UTF-8 in it, one that is not valid UTF-8 and has a control character, and a
    // plain one.
    const std::string names[] = {"M\xc3\xbcll.SAV", "\xff\x01.cnf", "mail.idx"};
    for (const std::string& name : names) ASSERT_TRUE(WriteWhole(scratch.Root / name, ""));
    std::vector<std::string> listed;
    ASSERT_EQ(HostListDirectory(scratch.Root.string(), listed), 0);
    // A directory is read in no fixed order. std::string compares its characters as unsigned
    // bytes, so "M" comes before the small letters and 0xFF comes last.
    std::sort(listed.begin(), listed.end());
    // Bytes as they stand, UTF-8 or not; no "." or "..".
    EXPECT_EQ(listed, (std::vector<std::string>{"Maildir", "M\xc3\xbcll.SAV", "file", "mail.idx",
                                                "\xff\x01.cnf"}));
    EXPECT_NE(HostListDirectory(At(scratch, "gone"), listed), 0);
    // The vector still held five names from the listing before; a failed listing must not leave
    // them for the caller to take as its result.
    EXPECT_TRUE(listed.empty());
    EXPECT_NE(HostListDirectory(At(scratch, "file"), listed), 0);
}

TEST(TodayInfo, TellsWhatStandsAtAPath) {
    Scratch scratch;
    ASSERT_TRUE(WriteWhole(scratch.Root / "mail.sav", "12345"));
    ASSERT_TRUE(WriteWhole(scratch.Root / "locked.sav", ""));
    ASSERT_EQ(chmod(At(scratch, "locked.sav").c_str(), 0444), 0);
    ASSERT_EQ(mkfifo(At(scratch, "fifo.sav").c_str(), 0644), 0);
    fs::create_symlink("mail.sav", scratch.Root / "link.sav");
    struct InfoCase {
        std::string name;
        std::uint64_t size;
        PathKind kind;
        bool readOnly;
    };
    const InfoCase cases[] = {
        {"mail.sav", 5, PathKind::File, false},
        {"link.sav", 5, PathKind::File, false},   // links are followed
        {"locked.sav", 0, PathKind::File, true},  // read-only for root too
        {"fifo.sav", 0, PathKind::Other, false},
        {"", 0, PathKind::Directory, false},
        {"gone.sav", 0, PathKind::Missing, false},
        {"mail.sav/inner", 0, PathKind::Missing, false},  // through a file: nothing stands there
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        PathInfo info;
        // A value that no case expects, so a call that left Size alone would fail the File and
        // Missing cases.
        info.Size = 99;
        // A missing path is an answer, not a failure: the code is 0 and Kind says Missing.
        ASSERT_EQ(HostPathInfo(At(scratch, c.name), info), 0);
        EXPECT_EQ(info.Kind, c.kind);
        // The size is left open for directories and other kinds, so the zeros in their rows are
        // not checked.
        if (c.kind == PathKind::File || c.kind == PathKind::Missing) {
            EXPECT_EQ(info.Size, c.size);
        }
        EXPECT_EQ(info.ReadOnly, c.readOnly);
    }
}

TEST(TodayArguments, ComeAsTheShellGaveThem) {
    // The shell expands wildcards on this host: one that it left is a name, not a pattern.
    std::string words[] = {"refolder-mail", "list", "*.sav", "M\xc3\xbcll.sav", "\xff.idx", ""};
    // The pointers lead into words, which has to outlive argv and must not be changed while they
    // are in use.
    std::vector<char*> argv;
    std::transform(std::begin(words), std::end(words), std::back_inserter(argv),
                   [](std::string& word) { return word.data(); });
    // As for main, a null pointer ends the array but is not counted: six words make seven entries
    // and a count of 6. The result has five, without the program's name but with the empty last
    // argument.
    argv.push_back(nullptr);
    EXPECT_EQ(HostToolArguments(static_cast<int>(argv.size() - 1), argv.data()),
              (std::vector<std::string>{"list", "*.sav", "M\xc3\xbcll.sav", "\xff.idx", ""}));
    EXPECT_EQ(HostPathSeparators(), "/");
}
