#include "runtime/text_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/fake_host.h"
#include "tests/unit/test_files.h"

namespace {

constexpr std::string_view Name = "C:\\TEXT.TXT";
constexpr std::size_t NoCut = std::string_view::npos;

std::string Printable(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes.substr(0, 40)) {
        if (c == '\r') {
            shown += "<CR>";
        } else if (c == '\n') {
            shown += "<LF>";
        } else if (c == CtrlZ) {
            shown += "<^Z>";
        } else {
            shown += c;
        }
    }
    return shown + (bytes.size() > 40 ? "... (" + std::to_string(bytes.size()) + " bytes)" : "");
}

}  // namespace

TEST(ReadLine, SplitsAFileIntoLinesTheDosWay) {
    const std::string a255(255, 'a');
    struct LineCase {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const LineCase cases[] = {
        {Crlf({"abc", "def"}), {"abc", "def"}},
        {"abc\r\ndef", {"abc", "def"}},  // a last line without its line end
        {"", {}},
        {"abc\r", {"abc"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\r\r\nb", {"a", "", "b"}},  // a lone CR ends a line
        {std::string(300, 'a') + "\r\nnext\r\n", {a255, "next"}},
        {a255 + "\r\n", {a255}},
        // A Ctrl-Z in the skipped rest of a long line still ends the file.
        {std::string(280, 'a') + "\x1A" + "rest\r\nnext\r\n", {a255}},
        {"a\nb\nc\n", {"a\nb\nc\n"}},  // LF alone is an ordinary character
        {std::string(150, 'x') + "\n" + std::string(150, 'y') + "\n",
         {std::string(150, 'x') + "\n" + std::string(104, 'y')}},
        {"abc\rdef\nghi\n\rjkl", {"abc", "def\nghi\n", "jkl"}},
        {"one\r\n\x1Atwo\r\n", {"one"}},
        {"one\x1Atwo", {"one"}},
        {"\x1A", {}},
        // A CR that ends one load of the buffer, and its LF that begins the next.
        {std::string(65535, 'x') + "\r\nz", {std::string(255, 'x'), "z"}},
        {std::string(65536, 'x') + "\x1A" + "z\r\n", {std::string(255, 'x')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.bytes));
        FreshHost();
        TextFile file;
        OpenOn(file, Name, c.bytes);
        EXPECT_EQ(ReadAll(file), c.lines);
        // At the end a read gives an empty text and the end stays.
        std::string line = "stale";
        ReadLine(file, line);
        EXPECT_EQ(line, "");
        EXPECT_TRUE(AtEnd(file));
        EXPECT_FALSE(IoFailed());
    }
}

TEST(AtEnd, IsTrueRightAfterTheLastLineAndNeverConsumes) {
    TextFile file;
    OpenOn(file, Name, Crlf({"only"}));
    EXPECT_FALSE(AtEnd(file));
    EXPECT_FALSE(AtEnd(file));
    std::string line;
    ReadLine(file, line);
    EXPECT_EQ(line, "only");
    EXPECT_TRUE(AtEnd(file));
}

TEST(ReadLine, GivesNothingAndConsumesNothingWhileAFailureIsRecorded) {
    TextFile file;
    OpenOn(file, Name, Crlf({"one", "two"}));
    RecordIo(5);
    std::string line = "stale";
    ReadLine(file, line);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(AtEnd(file));
    EXPECT_EQ(TakeIo(), 5);
    ReadLine(file, line);
    EXPECT_EQ(line, "one");
}

TEST(ReadLine, AFailedReadEndsEveryReadingLoop) {
    TextFile file;
    OpenOn(file, Name, Crlf({"one", "two"}));
    FakeFailAt(FakeCallCount() + 1);
    EXPECT_EQ(ReadAll(file), std::vector<std::string>{});
    EXPECT_TRUE(AtEnd(file));
    EXPECT_EQ(TakeIo(), FakeInjectedFailure);
}

TEST(ReadLine, OfAFileNotOpenForReadingGivesNothingAndRecordsAFailure) {
    TextFile closed;
    Assign(closed, Name);
    std::string line = "stale";
    ReadLine(closed, line);
    EXPECT_EQ(line, "");
    EXPECT_TRUE(IoFailed());
    (void)TakeIo();
    EXPECT_TRUE(AtEnd(closed));
    EXPECT_TRUE(IoFailed());
}

TEST(WriteLine, EndsEachLineInCrLf) {
    TextFile file;
    Assign(file, Name);
    OpenWrite(file);
    WriteLine(file, "abc");
    Write(file, ":");
    WriteNumber(file, -12, 4);
    WriteLine(file, "");
    WriteLine(file, "");
    Close(file);
    EXPECT_FALSE(IoFailed());
    EXPECT_EQ(FakeFileBytes(Name), "abc\r\n: -12\r\n\r\n");
}

TEST(WriteLine, DropsTextWhileAFailureIsRecorded) {
    TextFile file;
    Assign(file, Name);
    OpenWrite(file);
    WriteLine(file, "kept");
    RecordIo(5);
    WriteLine(file, "dropped");
    Write(file, "dropped");
    EXPECT_EQ(TakeIo(), 5);
    WriteLine(file, "kept too");
    Close(file);
    EXPECT_FALSE(IoFailed());
    EXPECT_EQ(FakeFileBytes(Name), Crlf({"kept", "kept too"}));
}

TEST(WriteLine, ToAFileOpenForReadingRecordsAFailure) {
    TextFile file;
    OpenOn(file, Name, "old");
    WriteLine(file, "new");
    EXPECT_TRUE(IoFailed());
    EXPECT_EQ(FakeFileBytes(Name), "old");
}

TEST(WriteLine, ToStandardOutputEndsInTheHostsLineEnd) {
    TextFile& output = StandardOutput();
    Write(output, "Converting folder: ");
    WriteLine(output, "MAIL....");
    WriteLine(output, "");
    EXPECT_EQ(FakeOutput(), "Converting folder: MAIL....\n\n");
}

TEST(OpenRead, NeedsAnExistingFileAndTakesReadOnlyOnes) {
    TextFile file;
    Assign(file, Name);
    OpenRead(file);
    EXPECT_TRUE(IoFailed());
    (void)TakeIo();
    FakePutFile(Name, "x\r\n", true);
    OpenRead(file);
    EXPECT_FALSE(IoFailed());
    EXPECT_EQ(ReadAll(file), std::vector<std::string>{"x"});
}

TEST(OpenWrite, CreatesANewFileAndNeverReplacesOne) {
    TextFile file;
    Assign(file, Name);
    OpenWrite(file);
    EXPECT_FALSE(IoFailed());
    Close(file);
    EXPECT_EQ(FakeFileBytes(Name), "");

    FakePutFile(Name, "earlier mail");
    OpenWrite(file);
    EXPECT_TRUE(IoFailed());
    EXPECT_EQ(FakeFileBytes(Name), "earlier mail");
}

TEST(OpenAppend, CutsOnlyAnEndOfFileCtrlZAmongTheLast128Bytes) {
    const std::string y127(127, 'y');
    struct AppendCase {
        std::string before;
        std::string after;  // once "new" has been appended as a line
    };
    const AppendCase cases[] = {
        {"", "new\r\n"},
        {"old\r\n", "old\r\nnew\r\n"},
        {"old", "oldnew\r\n"},
        {"old\r\n\x1A", "old\r\nnew\r\n"},
        {"old\r\n\x1A\x1A\x1A", "old\r\nnew\r\n"},  // padding goes from its first Ctrl-Z
        {"old\r\n\x1Ajunk", "old\r\nnew\r\n"},
        {"\x1A", "new\r\n"},
        // A Ctrl-Z with a line end behind it is inside text.
        {"a\x1A"
         "b\r\n",
         "a\x1A"
         "b\r\nnew\r\n"},
        {"a\r\n\x1A\r\n", "a\r\n\x1A\r\nnew\r\n"},
        {"\x1A\r\nxx\x1A", "\x1A\r\nxxnew\r\n"},
        // Exactly 128 bytes from the end is inside the window; 129 is not.
        {"\x1A" + y127, "new\r\n"},
        {"\x1A" + y127 + "y", "\x1A" + y127 + "ynew\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.before));
        FreshHost();
        FakePutFile(Name, c.before);
        TextFile file;
        Assign(file, Name);
        OpenAppend(file);
        ASSERT_FALSE(IoFailed());
        EXPECT_EQ(WritePosition(file), c.after.size() - 5);
        WriteLine(file, "new");
        Close(file);
        EXPECT_FALSE(IoFailed());
        EXPECT_EQ(FakeFileBytes(Name), c.after);
    }
}

TEST(OpenAppend, FailsForAMissingOrReadOnlyFile) {
    TextFile file;
    Assign(file, Name);
    OpenAppend(file);
    EXPECT_TRUE(IoFailed());
    (void)TakeIo();
    FakePutFile(Name, "old\r\n\x1A", true);
    OpenAppend(file);
    EXPECT_TRUE(IoFailed());
    EXPECT_EQ(FakeFileBytes(Name), "old\r\n\x1A");
}

TEST(OpenAppend, ClosesAFileStillOpenFirst) {
    TextFile file;
    Assign(file, Name);
    OpenWrite(file);
    WriteLine(file, "first");
    OpenAppend(file);
    WriteLine(file, "second");
    Close(file);
    EXPECT_FALSE(IoFailed());
    EXPECT_EQ(FakeFileBytes(Name), Crlf({"first", "second"}));
    EXPECT_EQ(FakeOpenHandleCount(), 0U);
}

TEST(OpenUpdate, FindsAFileAndLeavesItAsItIs) {
    TextFile file;
    Assign(file, Name);
    OpenUpdate(file);
    EXPECT_TRUE(IoFailed());
    (void)TakeIo();
    FakePutFile(Name, "old\r\n\x1A");
    OpenUpdate(file);
    EXPECT_FALSE(IoFailed());
    Close(file);
    EXPECT_EQ(FakeFileBytes(Name), "old\r\n\x1A");
}

TEST(Close, WritesOutAndReleasesTheFileAlsoWhenTheWriteFails) {
    TextFile file;
    Assign(file, Name);
    OpenWrite(file);
    WriteLine(file, "buffered");
    EXPECT_EQ(FakeFileBytes(Name), "");
    FakeFailAt(FakeCallCount() + 1);
    Close(file);
    EXPECT_EQ(FakeCalls().back().substr(0, 9), "HostClose");
    EXPECT_EQ(TakeIo(), FakeInjectedFailure);
    EXPECT_EQ(FakeOpenHandleCount(), 0U);
    EXPECT_EQ(file.Mode, FileMode::Closed);
}

TEST(Close, OfAClosedFileRecordsAFailure) {
    TextFile file;
    Assign(file, Name);
    Close(file);
    EXPECT_TRUE(IoFailed());
}

TEST(Rename, MovesTheHandleToTheNewNameOnlyWhenItSucceeds) {
    FakePutFile("C:\\A.IDX", "a");
    FakePutFile("C:\\A.SWP", "leftover");
    TextFile file;
    Assign(file, "C:\\A.IDX");
    Rename(file, "C:\\A.SWP");
    EXPECT_TRUE(IoFailed());
    (void)TakeIo();
    EXPECT_EQ(file.Name, "C:\\A.IDX");
    EXPECT_EQ(FakeFileBytes("C:\\A.IDX"), "a");
    EXPECT_EQ(FakeFileBytes("C:\\A.SWP"), "leftover");

    Rename(file, "C:\\A.TMP");
    EXPECT_FALSE(IoFailed());
    EXPECT_EQ(file.Name, "C:\\A.TMP");
    EXPECT_EQ(FakeListFiles("C:"), (std::vector<std::string>{"A.SWP", "A.TMP"}));
}

TEST(Erase, FailsForAReadOnlyFile) {
    FakePutFile(Name, "x", true);
    TextFile file;
    Assign(file, Name);
    Erase(file);
    EXPECT_TRUE(IoFailed());
    EXPECT_EQ(FakeFileBytes(Name), "x");
}

TEST(AppendCut, IsTheFirstCtrlZThatNoLineEndFollows) {
    struct CutCase {
        std::string_view tail;
        std::size_t want;
    };
    const CutCase cases[] = {
        {"", NoCut},
        {"abc\r\n", NoCut},
        {"abc\x1A", 3},
        {"\x1A\x1A\x1A", 0},
        {"ab\x1A"
         "cd",
         2},
        {"ab\x1A\r\n", NoCut},
        {"ab\x1A\n", NoCut},   // an LF alone is a line end too
        {"ab\x1A\rx", NoCut},  // and so is a CR alone
        {"\x1A\r\n\x1A"
         "x\x1A",
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.tail));
        EXPECT_EQ(AppendCut(c.tail), c.want);
    }
}

namespace {

// 65,520 bytes of 80-byte lines, then a line of this many characters and its CR LF.
std::string EdgeLines(std::size_t last) {
    std::string lines;
    for (int i = 0; i < 819; ++i) lines += std::string(78, 'x') + "\r\n";
    return lines + std::string(last, 'y') + "\r\n";
}

}  // namespace

TEST(ReadsBackExactly, TellsWhetherALineByLineCopyGivesTheSameBytes) {
    struct CopyCase {
        std::string bytes;
        bool want;
    };
    const CopyCase cases[] = {
        {Crlf({"00001", "0", "Jane"}), true},
        {"", true},
        {Crlf({"a", ""}), true},
        {"a\nb\r\n", true},  // an LF alone stays part of its line
        {Crlf({std::string(255, 'x')}), true},
        {Crlf({"a"}) + "\x1A", true},  // the end-of-file mark goes when appending
        {Crlf({"a"}) + "\x1A\x1A", true},
        {"abc", false},  // the next line would be glued onto it
        {Crlf({"a"}) + "b", false},
        {"a\rb\r\n", false},  // a lone CR would become a line end
        {"a\r", false},
        {Crlf({std::string(256, 'x')}), false},
        {Crlf({"a"}) + "\x1A" + Crlf({"b"}), false},  // the copy would stop at the Ctrl-Z
        {Crlf({"a"}) + "\x1A" + std::string(130, 'b'), false},
        // At the edges of the 64 KiB pieces the index is read in.
        {EdgeLines(15) + Crlf({"z"}), true},  // a CR that ends a piece, its LF in the next
        {EdgeLines(15) + "\n\x1A" + Crlf({"z"}), false},
        {EdgeLines(15).substr(0, 65535) + "\rz\r\n", false},
        {EdgeLines(120) + Crlf({"z"}), true},  // a line that runs across the edge
        {EdgeLines(255) + Crlf({"z"}), true},
        {EdgeLines(256) + Crlf({"z"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.bytes));
        FreshHost();
        TextFile file;
        OpenOn(file, Name, c.bytes);
        EXPECT_EQ(ReadsBackExactly(file), c.want);
        EXPECT_FALSE(IoFailed());
    }
}

TEST(ReadsBackExactly, ChecksOnlyTheLinesAskedForAndTellsWhereTheyEnd) {
    struct LinesCase {
        std::string bytes;
        std::uint64_t lines;
        bool want;
        std::uint64_t cutAt;
    };
    const std::string three = Crlf({"a", "bb", "c"});
    const LinesCase table[] = {
        {three, 3, true, NothingToCut},
        {three, 5, true, NothingToCut},  // fewer lines than asked for: the whole file
        {three, 2, true, 7},
        {three + "\x1A", 3, true, NothingToCut},  // only the end-of-file mark behind them
        {three + "part", 3, true, 10},
        {three + "\x1A" + Crlf({"x"}), 3, true, 10},  // what follows is never looked at
        {three + std::string(300, 'x') + "\r", 3, true, 10},
        {Crlf({"a"}) + "\x1A" + Crlf({"b"}), 2, false, NothingToCut},
        {Crlf({"a", std::string(256, 'x'), "c"}), 2, false, NothingToCut},
        {Crlf({"a"}) + "b\rc\r\n", 2, false, NothingToCut},
        {three + "part", 4, false, NothingToCut},  // a last line without its line end
        // The lines end at the edge of a 64 KiB piece, or across it.
        {EdgeLines(15) + Crlf({"z"}) + "\x1A" + Crlf({"y"}), 820, true, 65537},
        {EdgeLines(120) + Crlf({"z"}) + "\x1A", 820, true, 65642},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(Printable(c.bytes) + " lines " + std::to_string(c.lines));
        FreshHost();
        TextFile file;
        OpenOn(file, Name, c.bytes);
        std::uint64_t cutAt = 0;
        EXPECT_EQ(ReadsBackExactly(file, c.lines, cutAt), c.want);
        if (c.want) {
            EXPECT_EQ(cutAt, c.cutAt);
        }
        EXPECT_FALSE(IoFailed());
    }
}

TEST(CopyLines, GivesTheBytesAndWritesOfALineByLineCopy) {
    std::string many;  // 162 KiB of lines up to 79 characters: several loads of either buffer
    for (int i = 0; i < 2000; ++i) {
        many += std::string(static_cast<std::size_t>(i % 80), static_cast<char>('a' + i % 26));
        many += "\r\n";
    }
    std::string edge;  // a CR that ends the first load of the buffer, its LF in the next
    for (int i = 0; i < 819; ++i) edge += std::string(78, 'x') + "\r\n";
    edge += std::string(15, 'y') + "\r\nz\r\n";
    struct CopyCase {
        std::string bytes;
        std::size_t waiting;  // bytes already in the target's buffer
        bool failRead;        // the second read of the source fails
    };
    const CopyCase cases[] = {
        {Crlf({"a", "", "b"}), 0, false},
        {"", 0, false},
        {"abc", 0, false},            // a last line without its line end
        {"a\rb\r\n", 0, false},       // a lone CR becomes a line end
        {"a\nb\r\nc\r\n", 0, false},  // an LF alone stays in its line
        {Crlf({std::string(300, 'x'), "y"}), 0, false},
        {Crlf({std::string(255, 'x'), std::string(256, 'y')}), 0, false},
        {Crlf({"a"}) + "\x1A" + Crlf({"b"}), 0, false},
        {Crlf({"a",
               "b\x1A"
               "c",
               "d"}),
         0, false},
        {many, 0, false},
        {many, 65000, false},  // the target's buffer fills after a few lines
        {many, 65535, false},
        {edge, 0, false},
        {many, 0, true},
    };
    struct Copied {
        std::optional<std::string> Bytes;
        std::vector<std::string> Calls;
        bool Failed = false;
    };
    const auto copy = [](const CopyCase& c, bool lineByLine, std::size_t failAt) {
        FreshHost();
        TextFile from;
        TextFile to;
        OpenOn(from, "C:\\FROM.TXT", c.bytes);
        Assign(to, "C:\\TO.TXT");
        OpenWrite(to);
        Write(to, std::string(c.waiting, 'p'));
        FakeFailAt(failAt);
        if (lineByLine) {
            std::string line;
            while (!AtEnd(from)) {
                ReadLine(from, line);
                WriteLine(to, line);
            }
        } else {
            CopyLines(from, to);
        }
        Copied copied;
        copied.Failed = TakeIo() != 0;
        Close(to);
        copied.Bytes = FakeFileBytes("C:\\TO.TXT");
        copied.Calls = FakeCalls();
        return copied;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.bytes) + " after " + std::to_string(c.waiting));
        std::size_t failAt = 0;
        if (c.failRead) {
            (void)copy(c, true, 0);
            failAt = FakeCallNumber("HostRead C:\\FROM.TXT", 2);
            ASSERT_NE(failAt, 0U);
        }
        const Copied want = copy(c, true, failAt);
        const Copied got = copy(c, false, failAt);
        EXPECT_EQ(want.Failed, c.failRead);
        EXPECT_EQ(got.Failed, c.failRead);
        EXPECT_EQ(got.Bytes, want.Bytes);
        EXPECT_EQ(got.Calls, want.Calls);
    }
}
