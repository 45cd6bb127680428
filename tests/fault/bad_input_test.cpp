// Hostile input: whatever a folder directory holds, a run ends with a correct conversion or a
// clear error of the table, in bounded time and memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/fault/folder_check.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/texts.h"

namespace {

const std::string Program = REFOLDER_BINARY;
constexpr int Timeout = 120;
// What a run may hold at most, whatever the size of its input: its buffers are fixed. The
// sanitizers' own runtime takes some more.
#ifdef REFOLDER_SANITIZED
constexpr long MaxPeakRssKiB = 32 * 1024;
#else
constexpr long MaxPeakRssKiB = 16 * 1024;
#endif

// A run of refolder in dir; its standard error stays the test's own, so that what a sanitizer
// says shows in the log.
ChildResult RunIn(const Scratch& dir, const std::string& argument, int timeoutSeconds = Timeout) {
    ChildOptions options;
    options.Directory = dir.Root.string();
    options.Timeout = std::chrono::seconds(timeoutSeconds);
    options.CaptureErrors = false;
    return RunChild(Program, {argument}, options);
}

// Deterministic bytes for garbage.
struct Noise {
    std::uint64_t State;
    std::uint8_t Next() {
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint8_t>(State >> 56);
    }
};

// A saved folder of lines of random bytes (NULs and bytes from 0x80 up included, Ctrl-Z
// left out), with random line ends and separators among them.
std::string Garbage(std::uint64_t seed, std::size_t lines) {
    Noise noise{seed};
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        const int kind = noise.Next() % 8;
        if (kind == 0) {
            text += "|OLX$SOM|";
        } else if (kind == 1) {
            // A line that ends the header.
        } else {
            const std::size_t length = noise.Next() % (kind == 2 ? 255 : 40);
            for (std::size_t j = 0; j < length; ++j) {
                char c = static_cast<char>(noise.Next());
                if (c == '\x1A' || c == '\r') c = '\0';
                text += c;
            }
        }
        const int end = noise.Next() % 10;
        text += end == 0 ? "\r" : (end == 1 ? "\n" : "\r\n");
    }
    return text;
}

// The folder's index and text file agree, no temporary file is left, and the index holds
// count entries.
void ExpectConsistent(const std::filesystem::path& dir, const std::string& folder,
                      std::size_t count) {
    IndexView index;
    ASSERT_EQ(ParseIndex(ReadWhole(dir / (folder + ".idx")), index), "");
    EXPECT_EQ(index.Count, count);
    EXPECT_EQ(index.Entries.size(), count);
    EXPECT_EQ(CheckFolder(ReadWhole(dir / (folder + ".cnf")), index), "");
    EXPECT_FALSE(Exists(dir / (folder + ".tmp")));
    EXPECT_FALSE(Exists(dir / (folder + ".swp")));
}

void ExpectEndedCleanly(const ChildResult& run) {
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Signal, 0);
}

std::size_t AddedMessages(const std::string& output) {
    const auto at = output.find(", added ");
    return at == std::string::npos ? 0 : std::stoul(output.substr(at + 8, 3));
}

TEST(BadInput, GarbageAndNulBytesConvertToAConsistentFolder) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Scratch dir;
        const std::string saved = Garbage(seed, 400);
        WriteWhole(dir.Root / "junk.sav", saved);
        const ChildResult first = RunIn(dir, "junk");
        ExpectEndedCleanly(first);
        ASSERT_EQ(first.ExitCode, 0) << first.Output;
        const std::size_t added = AddedMessages(first.Output);
        ExpectConsistent(dir.Root, "junk", added);
        // Its own index is always one that the next run accepts and adds to.
        const ChildResult second = RunIn(dir, "junk");
        ExpectEndedCleanly(second);
        ASSERT_EQ(second.ExitCode, 0) << second.Output;
        ExpectConsistent(dir.Root, "junk", 2 * added);
        EXPECT_EQ(ReadWhole(dir.Root / "junk.sav"), saved);
    }
}

TEST(BadInput, NulAndHighBytesAreCarriedOverAsTheyAre) {
    Scratch dir;
    const std::string body(std::string("a\0b\x80\xff\n", 6));
    WriteWhole(dir.Root / "mail.sav",
               Crlf({"|OLX$SOM|", std::string("From: N\0l \xe9", 12), "", body, "closing"}));
    const ChildResult run = RunIn(dir, "mail");
    ASSERT_EQ(run.ExitCode, 0);
    const std::string text = ReadWhole(dir.Root / "mail.cnf");
    EXPECT_EQ(text, Crlf({" A", ":0", ":", ":", "        ", "      ", "        ", "1", body}));
    const std::string index = ReadWhole(dir.Root / "mail.idx");
    EXPECT_NE(index.find(std::string("N\0l \xe9", 6) + std::string(19, ' ') + "\r\n"),
              std::string::npos);
}

// A saved folder with one message whose body is one line of size bytes without a CR.
void WriteOneHugeLine(const std::filesystem::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    out << "|OLX$SOM|\r\nFrom: Big\r\n\r\n";
    const std::string chunk(1 << 20, 'x');
    for (std::uint64_t left = size; left > 0;) {
        const std::uint64_t n = std::min<std::uint64_t>(left, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

TEST(BadInput, A100MiBLineWithoutCrIsCutAndCostsNoMemory) {
    Scratch dir;
    WriteOneHugeLine(dir.Root / "mail.sav", 100ULL << 20);
    const ChildResult run = RunIn(dir, "mail");
    ExpectEndedCleanly(run);
    ASSERT_EQ(run.ExitCode, 0);
    // The one body line is also the file's last, so it is staged, cut to 255 characters.
    EXPECT_EQ(ReadWhole(dir.Root / "mail.cnf"), Crlf({" A", ":0", ":", ":", "        ", "      ",
                                                      "        ", "1", std::string(255, 'x')}));
    ExpectConsistent(dir.Root, "mail", 1);
    std::cout << "100 MiB line: peak resident set " << run.PeakRssKiB << " KiB\n";
    EXPECT_LT(run.PeakRssKiB, MaxPeakRssKiB);
}

// A body of about 1 GiB in lines of 64 bytes: converted whole, in bounded memory.
TEST(LargeInput, A1GiBBodyConvertsWholeInBoundedMemory) {
#ifdef REFOLDER_SANITIZED
    GTEST_SKIP() << "too slow under the sanitizers; runs in the release tree";
#endif
    Scratch dir;
    const std::string line = std::string(62, 'b') + "\r\n";
    const std::uint64_t lines = (1ULL << 30) / line.size();
    {
        std::ofstream out(dir.Root / "mail.sav", std::ios::binary);
        out << "|OLX$SOM|\r\nFrom: Big\r\n\r\n";
        std::string chunk;
        for (int i = 0; i < 16384; ++i) chunk += line;
        const std::uint64_t perChunk = 16384;
        for (std::uint64_t done = 0; done < lines; done += perChunk) {
            const std::uint64_t n = std::min(perChunk, lines - done);
            out.write(chunk.data(), static_cast<std::streamsize>(n * line.size()));
        }
        out << "closing\r\n";
    }
    const ChildResult run = RunIn(dir, "mail", 600);
    ExpectEndedCleanly(run);
    ASSERT_EQ(run.ExitCode, 0);
    const std::string header =
        Crlf({" A", ":0", ":", ":", "        ", "      ", "        ", std::to_string(lines)});
    struct stat info {};
    ASSERT_EQ(stat((dir.Root / "mail.cnf").c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), header.size() + lines * line.size());
    std::ifstream text(dir.Root / "mail.cnf", std::ios::binary);
    std::string start(header.size() + line.size(), '\0');
    text.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, header + line);
    EXPECT_EQ(ReadWhole(dir.Root / "mail.idx").substr(0, 10), "00001\r\n0\r\n");
    EXPECT_FALSE(Exists(dir.Root / "mail.tmp"));
    std::cout << "1 GiB body: peak resident set " << run.PeakRssKiB << " KiB\n";
    EXPECT_LT(run.PeakRssKiB, MaxPeakRssKiB);
}

// Entries that are no ordinary file, or names no DOS program could have made, are passed over;
// the ordinary folder beside them converts.
TEST(BadInput, OnlyOrdinaryFilesWithDosNamesAreFolders) {
    const std::string message = Crlf({"|OLX$SOM|", "From: A", "", "b", "closing"});
    Scratch dir;
    WriteWhole(dir.Root / "good.sav", message);
    ASSERT_EQ(mkdir((dir.Root / "dir.sav").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir.Root / "fifo.sav").c_str(), 0644), 0);
    ASSERT_EQ(symlink("nowhere.sav", (dir.Root / "dangle.sav").c_str()), 0);
    for (const char* name : {"longfoldername.sav", "back\\slash.sav", "co:lon.sav", "a b.sav"}) {
        WriteWhole(dir.Root / name, message);
    }
    const Files before = TakeSnapshot(dir.Root, SnapshotScope::RegularFiles);
    const ChildResult run = RunIn(dir, "*");
    ExpectEndedCleanly(run);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Output, StartOfRun(DosDirectory(dir.Root)) +
                              "Converting folder: GOOD...., added  1 message(s) to  0, for a "
                              "total of  1.\nConverted 1 folder(s).\n");
    Files after = TakeSnapshot(dir.Root, SnapshotScope::RegularFiles);
    EXPECT_EQ(after.erase("good.cnf") + after.erase("good.idx"), 2U);
    EXPECT_EQ(after, before);
    ExpectConsistent(dir.Root, "good", 1);
}

// Each alone in its directory: nothing to convert, error 3, and nothing written.
TEST(BadInput, ASavedFolderThatIsNoFileFindsNothing) {
    struct KindCase {
        const char* label;
        int (*make)(const char* path);
    };
    const KindCase cases[] = {
        {"directory", [](const char* p) { return mkdir(p, 0755); }},
        {"FIFO", [](const char* p) { return mkfifo(p, 0644); }},
        {"dangling link", [](const char* p) { return symlink("nowhere", p); }},
        {"link to itself", [](const char* p) { return symlink("mail.sav", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch dir;
        ASSERT_EQ(c.make((dir.Root / "mail.sav").c_str()), 0);
        const ChildResult run = RunIn(dir, "mail", 10);
        ExpectEndedCleanly(run);
        EXPECT_EQ(run.ExitCode, 3);
        EXPECT_EQ(run.Output, Banner() + ErrorBlock(3));
        EXPECT_EQ(TakeSnapshot(dir.Root, SnapshotScope::RegularFiles), Files{});
    }
}

// A folder's own files that are no ordinary file stop the run with error 7; nothing is
// written through them and the run never waits on them.
TEST(BadInput, FolderFilesThatAreNoFileStopTheRun) {
    const std::string message = Crlf({"|OLX$SOM|", "From: A", "", "b", "closing"});
    struct KindCase {
        const char* label;
        const char* name;
        int (*make)(const char* path);
    };
    const KindCase cases[] = {
        {"index is a FIFO", "mail.idx", [](const char* p) { return mkfifo(p, 0644); }},
        {"text file is a FIFO", "mail.cnf", [](const char* p) { return mkfifo(p, 0644); }},
        {"index is a dangling link", "mail.idx",
         [](const char* p) { return symlink("elsewhere.idx", p); }},
        {"text file is a directory", "mail.cnf", [](const char* p) { return mkdir(p, 0755); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch dir;
        WriteWhole(dir.Root / "mail.sav", message);
        ASSERT_EQ(c.make((dir.Root / c.name).c_str()), 0);
        const ChildResult run = RunIn(dir, "mail", 10);
        ExpectEndedCleanly(run);
        EXPECT_EQ(run.ExitCode, 7);
        EXPECT_EQ(run.Output, StartOfRun(DosDirectory(dir.Root)) + "Converting folder: MAIL...." +
                                  ErrorBlock(7));
        EXPECT_EQ(ReadWhole(dir.Root / "mail.sav"), message);
        EXPECT_FALSE(Exists(dir.Root / "elsewhere.idx"));
    }
}

TEST(BadInput, ArgumentsThatNoDosPathCouldBe) {
    struct ArgumentCase {
        const char* label;
        std::string argument;
        int exitCode;
    };
    const ArgumentCase cases[] = {
        {"1,000 characters", std::string(1000, 'a'), 3},
        {"1,000 characters of directories", std::string(500, 'a') + "\\" + std::string(499, 'b'),
         3},
        {"a colon inside", "ma:il", 3},
        {"another drive", "d:mail", 3},
        {"a directory that is not there", "none\\mail", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch dir;
        WriteWhole(dir.Root / "mail.sav", Crlf({"|OLX$SOM|", "", "b", "closing"}));
        const ChildResult run = RunIn(dir, c.argument, 10);
        ExpectEndedCleanly(run);
        EXPECT_EQ(run.ExitCode, c.exitCode);
        EXPECT_EQ(run.Output, Banner() + ErrorBlock(c.exitCode));
        EXPECT_EQ(TakeSnapshot(dir.Root, SnapshotScope::RegularFiles).size(), 1U);
    }
}

TEST(BadInput, HighBytesInNamesAreNameCharacters) {
    Scratch dir;
    const std::string message = Crlf({"|OLX$SOM|", "From: A", "", "b", "closing"});
    // Latin-1 and UTF-8 spellings, as an old disk and a new one would hold them.
    WriteWhole(dir.Root / "\xe9t\xe9.sav", message);
    WriteWhole(dir.Root / "\xc3\xa9t\xc3\xa9.sav", message);
    const ChildResult run = RunIn(dir, "*");
    ExpectEndedCleanly(run);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output,
              StartOfRun(DosDirectory(dir.Root)) +
                  "Converting folder: \xc3\xa9T\xc3\xa9..., added  1 message(s) to  0, for a "
                  "total of  1.\n"
                  "Converting folder: \xe9T\xe9....., added  1 message(s) to  0, for a total of  "
                  "1.\nConverted 2 folder(s).\n");
    ExpectConsistent(dir.Root, "\xe9t\xe9", 1);
    ExpectConsistent(dir.Root, "\xc3\xa9t\xc3\xa9", 1);
    // The argument may name one of them by its bytes.
    const ChildResult named = RunIn(dir, "\xe9t\xe9");
    ASSERT_EQ(named.ExitCode, 0);
    ExpectConsistent(dir.Root, "\xe9t\xe9", 2);
}

// A directory that links back to where it is: the path through the loop leads to the folder
// like any other; a link that loops on itself leads nowhere.
TEST(BadInput, FolderDirectoriesReachedThroughLinkLoops) {
    Scratch dir;
    const std::string message = Crlf({"|OLX$SOM|", "From: A", "", "b", "closing"});
    ASSERT_EQ(mkdir((dir.Root / "sub").c_str(), 0755), 0);
    WriteWhole(dir.Root / "sub/mail.sav", message);
    ASSERT_EQ(symlink("..", (dir.Root / "sub/up").c_str()), 0);
    ASSERT_EQ(symlink("self", (dir.Root / "self").c_str()), 0);
    ASSERT_EQ(symlink("ping", (dir.Root / "pong").c_str()), 0);
    ASSERT_EQ(symlink("pong", (dir.Root / "ping").c_str()), 0);

    const ChildResult around = RunIn(dir, "sub\\up\\sub\\up\\sub\\mail", 10);
    ExpectEndedCleanly(around);
    EXPECT_EQ(around.ExitCode, 0) << around.Output;
    ExpectConsistent(dir.Root / "sub", "mail", 1);

    for (const char* argument : {"self\\mail", "ping\\mail", "self\\*", "sub\\up\\self\\*"}) {
        SCOPED_TRACE(argument);
        const ChildResult run = RunIn(dir, argument, 10);
        ExpectEndedCleanly(run);
        EXPECT_EQ(run.ExitCode, 3);
        EXPECT_EQ(run.Output, Banner() + ErrorBlock(3));
    }
    ExpectConsistent(dir.Root / "sub", "mail", 1);
}

// The count rewrite copies an index line by line; an index whose counted entries such a copy
// would not give back byte for byte is refused before anything of the folder changes. Only a
// final end-of-file Ctrl-Z may go, and whatever stands behind the counted entries.
TEST(BadInput, AnIndexTheCountRewriteCouldNotCopyIsRefused) {
    const std::string message = Crlf({"|OLX$SOM|", "From: A", "", "b", "closing"});
    Scratch first;
    WriteWhole(first.Root / "mail.sav", message);
    ASSERT_EQ(RunIn(first, "mail").ExitCode, 0);
    const std::string text = ReadWhole(first.Root / "mail.cnf");
    const std::string index = ReadWhole(first.Root / "mail.idx");
    const std::string entry = index.substr(7);
    const std::string padding = Crlf({std::string(200, 'p')});
    // The same index counting one entry more, so that what follows its entry is counted too.
    const std::string counted = "00002" + index.substr(5);
    struct IndexCase {
        const char* label;
        std::string index;
        int exitCode;
    };
    const IndexCase cases[] = {
        {"a Ctrl-Z further than 128 bytes from the end", counted + "\x1A" + padding, 4},
        {"a Ctrl-Z with a line end behind it", counted + "\x1A\r\n", 4},
        {"a Ctrl-Z between two entries", counted + "\x1A" + entry, 4},
        {"an end-of-file Ctrl-Z", index + "\x1A", 0},
        // Behind the counted entries nothing is copied: it is cut off.
        {"a Ctrl-Z and more behind the counted entry", index + "\x1A" + padding, 0},
        {"an entry and part of one behind the counted entry", index + entry + entry.substr(0, 50),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Scratch dir;
        WriteWhole(dir.Root / "mail.sav", message);
        WriteWhole(dir.Root / "mail.cnf", text);
        WriteWhole(dir.Root / "mail.idx", c.index);
        const Files before = TakeSnapshot(dir.Root, SnapshotScope::RegularFiles);
        const ChildResult run = RunIn(dir, "mail");
        ExpectEndedCleanly(run);
        ASSERT_EQ(run.ExitCode, c.exitCode);
        if (c.exitCode == 0) {
            ExpectConsistent(dir.Root, "mail", 2);
            // The new entry takes the mark's place; its offset is the old text's size.
            EXPECT_EQ(ReadWhole(dir.Root / "mail.idx"),
                      "00002\r\n" + entry + std::to_string(text.size()) + entry.substr(1));
        } else {
            EXPECT_EQ(run.Output, StartOfRun(DosDirectory(dir.Root)) +
                                      "Converting folder: MAIL...." + ErrorBlock(4));
            EXPECT_EQ(TakeSnapshot(dir.Root, SnapshotScope::RegularFiles), before);
        }
    }
}

}  // namespace
