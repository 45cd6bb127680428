/*
 * Tests how messages are taken out of a saved folder: finding the first one, staging a body in the
 * temporary file, and creating that file. OpenSavedFolder reads past the first separator line, and
 * StageBody later copies a body up to the next separator and consumes it, so that the folder
 * stands at the next header. The last test sets StageBody against StageLineByLine, a plain version
 * of the same rules, and demands the same bytes, the same position and the same host calls.
 */
#include "reading/saved_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/fake_host.h"
#include "tests/unit/test_files.h"

namespace {

constexpr std::string_view SavedName = "C:\\MAIL\\MAIL.SAV";

}  // namespace

TEST(OpenSavedFolder, StandsAtTheFirstHeaderLine) {
    struct OpenCase {
        std::string text;
        std::string next;  // empty: at the end
    };
    // The separator has to match the whole line; one blank behind it makes it ordinary text, and
    // the search goes on to the end of the file.
    const OpenCase cases[] = {
        {Crlf({"preamble", "more", "|OLX$SOM|", "From: A"}), "From: A"},
        {Crlf({"|OLX$SOM|", "From: A"}), "From: A"},
        {Crlf({"|OLX$SOM| ", "From: A"}), ""},  // not a separator: read to the end
        {Crlf({"no", "separator"}), ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FreshHost();
        FakePutFile(SavedName, c.text);
        TextFile savedFolder;
        EXPECT_EQ(RunUntilExit([&] { OpenSavedFolder(savedFolder, MailFolder); }), NoExit);
        EXPECT_EQ(AtEnd(savedFolder), c.next.empty());
        // At the end of the file ReadLine gives an empty line, so an empty next serves both
        // checks.
        std::string line;
        ReadLine(savedFolder, line);
        EXPECT_EQ(line, c.next);
    }
}

TEST(OpenSavedFolder, StopsWithError7WhenTheFolderCannotBeOpened) {
    TextFile savedFolder;
    EXPECT_EQ(RunUntilExit([&] { OpenSavedFolder(savedFolder, MailFolder); }), 7);
}

TEST(StageBody, CopiesTheBodyButItsClosingLineAndConsumesTheNextSeparator) {
    const std::string long300(300, 'L');
    struct StageCase {
        std::string body;  // what follows the header's empty line
        std::string staged;
        std::uint64_t lineCount;
        std::string next;  // the line the folder then stands at; empty: at its end
    };
    // The line before a separator is dropped as the closing line: b1, b2, b3 and a separator stage
    // two lines. At the end of the file the last line read is dropped instead, so b3 goes when
    // nothing follows it, but stays when the separator itself is that last line. A lone b1 at the
    // end is therefore staged, whereas b1 before a separator with more behind it is not.
    const StageCase cases[] = {
        {Crlf({"b1", "b2", "b3", "|OLX$SOM|", "From: X"}), Crlf({"b1", "b2"}), 2, "From: X"},
        {Crlf({"b1", "b2", "b3"}), Crlf({"b1", "b2"}), 2, ""},
        {"b1\r\nb2\r\nb3", Crlf({"b1", "b2"}), 2, ""},
        // A separator that is the file's last line closes the message itself.
        {Crlf({"b1", "b2", "b3", "|OLX$SOM|"}), Crlf({"b1", "b2", "b3"}), 3, ""},
        {Crlf({"b1", "|OLX$SOM|", "From: X"}), "", 0, "From: X"},
        {Crlf({"b1"}), Crlf({"b1"}), 1, ""},
        {"", Crlf({""}), 1, ""},  // the header ran to the end of the file
        {Crlf({"b1", "|OLX$SOM| ", "b3"}), Crlf({"b1", "|OLX$SOM| "}), 2, ""},
        {Crlf({"b1", "|olx$som|", "b3"}), Crlf({"b1", "|olx$som|"}), 2, ""},
        // No body at all: the separator begins the next message, which stays whole.
        {Crlf({"|OLX$SOM|", "From: X", "", "x1", "x2"}), "", 0, "From: X"},
        {Crlf({"|OLX$SOM|"}), "", 0, ""},
        {Crlf({"b1", "b2"}) + "\x1A" + Crlf({"hidden", "|OLX$SOM|"}), Crlf({"b1"}), 1, ""},
        {Crlf({long300, "b2", "|OLX$SOM|"}), Crlf({long300.substr(0, 255), "b2"}), 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        FreshHost();
        TextFile savedFolder;
        OpenOn(savedFolder, SavedName, c.body);
        TextFile temp;
        Assign(temp, TempName);
        OpenWrite(temp);
        EXPECT_EQ(StageBody(savedFolder, temp), c.lineCount);
        Close(temp);
        EXPECT_EQ(FakeFileBytes(TempName), c.staged);
        EXPECT_EQ(AtEnd(savedFolder), c.next.empty());
        std::string line;
        ReadLine(savedFolder, line);
        EXPECT_EQ(line, c.next);
        EXPECT_FALSE(IoFailed());
    }
}

// The count must not be held in 16 bits: 70001 would come out as 4465. Of the 70002 lines the last
// is dropped as the closing line, and each of the others takes 6 bytes.
TEST(StageBody, CountsABodyOfMoreThan65535Lines) {
    std::string body;
    for (int i = 0; i < 70002; ++i) body += "line\r\n";
    TextFile savedFolder;
    OpenOn(savedFolder, SavedName, body);
    TextFile temp;
    Assign(temp, TempName);
    OpenWrite(temp);
    EXPECT_EQ(StageBody(savedFolder, temp), 70001U);
    Close(temp);
    EXPECT_EQ(FakeFileBytes(TempName)->size(), 70001U * 6);
}

TEST(CreateTemp, MakesANewTempFileOrStopsTheRun) {
    struct TempCase {
        std::optional<std::string> leftover;
        bool readOnly;
        int exitCode;
    };
    // Exit code 5 means that the probe found a leftover file. In both stops the leftover keeps its
    // contents, since it may hold the only finished copy of an index.
    const TempCase cases[] = {
        {std::nullopt, false, NoExit},
        {"an index copy", false, 5},
        {"an index copy", true, 7},  // the probe cannot open it and the create finds it there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        FreshHost();
        FakeMakeDirectory("C:\\MAIL");
        if (c.leftover) FakePutFile(TempName, *c.leftover, c.readOnly);
        TextFile temp;
        EXPECT_EQ(RunUntilExit([&] { CreateTemp(temp, MailFolder); }), c.exitCode);
        EXPECT_EQ(FakeFileBytes(TempName), c.leftover ? *c.leftover : "");
        EXPECT_EQ(temp.Mode == FileMode::Writing, c.exitCode == NoExit);
    }
}

TEST(CreateTemp, ReportsAReadFailureBeforeItProbes) {
    FakeMakeDirectory("C:\\MAIL");
    // Records a failure as an earlier read would. CreateTemp has to stop on it with 7 before it
    // makes a single host call, which the count of 0 below confirms.
    RecordIo(5);
    TextFile temp;
    EXPECT_EQ(RunUntilExit([&] { CreateTemp(temp, MailFolder); }), 7);
    EXPECT_EQ(FakeListFiles("C:\\MAIL"), std::vector<std::string>{});
    EXPECT_EQ(FakeCallCount(), 0U);
}

namespace {

// Body staging one line at a time, as the loop reads without any shortcut.
std::uint64_t StageLineByLine(TextFile& savedFolder, TextFile& temp) {
    std::uint64_t lineCount = 0;
    std::string held;
    std::string next;
    ReadLine(savedFolder, held);
    // Tested before a second line is read; otherwise the first header line of the next message
    // would be lost.
    if (held == "|OLX$SOM|") return 0;
    ReadLine(savedFolder, next);
    // Looks one line ahead: held is written only once next is known to be neither a separator nor
    // the last line. With b1, b2, b3 and more to come after a separator, b1 and b2 are written and
    // b3 is still held when the loop ends.
    while (!AtEnd(savedFolder) && next != "|OLX$SOM|") {
        WriteLine(temp, held);
        ++lineCount;
        held.swap(next);
        ReadLine(savedFolder, next);
    }
    // At the end of the file next is the line to drop, be it text or a separator, so held still
    // belongs to the body. After a separator with more text behind it, held is the closing line
    // and is left out.
    if (AtEnd(savedFolder)) {
        WriteLine(temp, held);
        ++lineCount;
    }
    return lineCount;
}

// Lines of up to 79 characters, bytes in all, the last one shorter.
std::string LinesOf(std::size_t bytes) {
    std::string lines;
    while (lines.size() + 81 <= bytes) lines += std::string(79, 'x') + "\r\n";
    // Fills up what the full lines of 81 bytes leave: for 65522 bytes, 808 lines make 65448, and
    // 72 characters with a line end make the other 74.
    if (lines.size() + 2 <= bytes) lines += std::string(bytes - lines.size() - 2, 'y') + "\r\n";
    return lines;
}

}  // namespace

TEST(StageBody, StagesReadsAndWritesLikeALineByLineCopy) {
    struct StageCase {
        std::string body;
        std::size_t waiting;  // bytes already in the temporary file's buffer
        const char* failing;  // the call that fails, or nullptr
    };
    std::vector<StageCase> cases;
    // What ends the body, at and around the end of the first load of the buffer.
    for (const std::string& tail : {Crlf({"b", "|OLX$SOM|", "From: X"}), Crlf({"b", "|OLX$SOM|"}),
                                    Crlf({"b", "c"}), Crlf({"b"}) + "\x1A" + Crlf({"hidden"})}) {
        // Moves the tail in small steps, so that the end of the load falls at different places in
        // and around it.
        for (std::size_t fill = 65522; fill <= 65540; ++fill) {
            cases.push_back({LinesOf(fill) + tail, 0, nullptr});
        }
    }
    const std::string many = LinesOf(200000);
    cases.push_back({many + Crlf({"end", "|OLX$SOM|", "From: X"}), 0, nullptr});
    // With 65000 bytes waiting, the temporary file's buffer fills at another point than the
    // folder's, so reads and writes interleave differently.
    cases.push_back({many + Crlf({"end", "|OLX$SOM|", "From: X"}), 65000, nullptr});
    // The literal with Ctrl-Z is in two pieces because b is a hexadecimal digit and would be taken
    // into the escape. The text ends at that Ctrl-Z, so c is never reached.
    cases.push_back({many + Crlf({std::string(300, 'L'),
                                  "a\x1A"
                                  "b",
                                  "c"}),
                     0, nullptr});
    cases.push_back({Crlf({"a", "|OLX$SOM| ", "b\rc", "d\ne", "", "|OLX$SOM|", "x"}), 0, nullptr});
    cases.push_back({many + Crlf({"end", "|OLX$SOM|"}), 0, "HostRead C:\\MAIL\\MAIL.SAV"});
    cases.push_back({many + Crlf({"end", "|OLX$SOM|"}), 0, "HostWriteAt C:\\MAIL\\MAIL.tmp"});

    struct Staged {
        std::uint64_t LineCount = 0;
        std::optional<std::string> Bytes;
        std::vector<std::string> Calls;
        std::string Next;
        bool Failed = false;
    };
    const auto stage = [](const StageCase& c, bool lineByLine, std::size_t failAt) {
        // A fresh host restarts the call numbers, so a number found in one run means the same call
        // in the next.
        FreshHost();
        TextFile savedFolder;
        OpenOn(savedFolder, SavedName, c.body);
        TextFile temp;
        Assign(temp, TempName);
        OpenWrite(temp);
        Write(temp, std::string(c.waiting, 'w'));
        FakeFailAt(failAt);
        Staged staged;
        staged.LineCount =
            lineByLine ? StageLineByLine(savedFolder, temp) : StageBody(savedFolder, temp);
        ReadLine(savedFolder, staged.Next);
        // Taken before the close, so that it tells of the staging and the read after it, not of
        // the final write.
        staged.Failed = TakeIo() != 0;
        Close(temp);
        staged.Bytes = FakeFileBytes(TempName);
        // The calls are compared as well: StageBody may move more than a line at a time, but has
        // to read and write in the same order.
        staged.Calls = FakeCalls();
        return staged;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.body.size()) + " bytes after " + std::to_string(c.waiting));
        std::size_t failAt = 0;
        if (c.failing != nullptr) {
            (void)stage(c, true, 0);
            // A run without failures tells which number the call has. 0 would make no call fail,
            // hence the check that follows.
            failAt = FakeCallNumber(c.failing);
            ASSERT_NE(failAt, 0U);
        }
        const Staged want = stage(c, true, failAt);
        const Staged got = stage(c, false, failAt);
        // Confirms that the plain version did meet the failure; otherwise the comparisons below
        // would only match two undisturbed runs.
        EXPECT_EQ(want.Failed, c.failing != nullptr);
        EXPECT_EQ(got.LineCount, want.LineCount);
        EXPECT_EQ(got.Bytes, want.Bytes);
        EXPECT_EQ(got.Calls, want.Calls);
        EXPECT_EQ(got.Next, want.Next);
        EXPECT_EQ(got.Failed, want.Failed);
    }
}
