/*
 * Tests how the mail index is opened, extended, given a new count and swapped into place, on a
 * fake host whose files are then compared byte for byte. Header builds the message to be written
 * and Entry the text expected for it, so the two must change together; Entries stacks such texts
 * into an index body. RewriteIndexCount has to run before SwapIndex, because the swap renames the
 * temporary copy that the rewrite has made. RunUntilExit gives the exit code of a stopped run or
 * NoExit, which lets one table hold both outcomes.
 */
#include "writing/index_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "reading/message_header.h"
#include "tests/fake_host.h"
#include "tests/unit/test_files.h"

namespace {

MessageHeader Header(std::string_view from) {
    MessageHeader header;
    ClearHeader(header);
    header.From = Padded(from, 25);
    header.To = Padded("Joe", 25);
    PutChars(header.Number, "1234");
    header.Subject = Padded("Hi", 25);
    return header;
}

// Apart from the digits of the offset an entry takes 96 bytes, so offset 0 gives 97 bytes and
// offset 100 gives 99. The cases that cut an index at a byte position rest on these sizes.
std::string Entry(std::int32_t offset, std::string_view from) {
    return Crlf({std::to_string(offset), Padded(from, 25), Padded("Joe", 25), "1234   ",
                 Padded("Hi", 25), "Y "});
}

// Offsets run 0, 100, 200 and senders Old 0, Old 1, Old 2, so a lost, doubled or reordered entry
// shows. A count of 0 gives an empty string.
std::string Entries(int count) {
    std::string entries;
    for (int i = 0; i < count; ++i) entries += Entry(i * 100, "Old " + std::to_string(i));
    return entries;
}

}  // namespace

TEST(OpenIndex, ReadsTheCountLineOrCreatesTheIndex) {
    struct IndexCase {
        // No value means that there is no index, which differs from an empty file: the first is
        // created, the second stops the run with 4.
        std::optional<std::string> before;
        int exitCode;
        std::uint16_t count = 0;
        std::string kept = {};  // what the new entry follows
        bool readOnly = false;
    };
    // The count line must be exactly five characters that read as a number, so 12 is too short and
    // 000012 too long. 99999 gives 99999 - 65536 = 34463. The 140 bytes cut from Entries(2) are a
    // first entry of 97 bytes and 43 bytes of the second; with a count of 1 those 43 go. With a
    // count of 3 two whole entries stay, but a stray 0 behind them is the start of a counted entry
    // and stops the run.
    const IndexCase cases[] = {
        {std::nullopt, NoExit, 0, Crlf({"00000"})},
        {Crlf({"00012"}) + Entries(12), NoExit, 12, Crlf({"00012"}) + Entries(12)},
        {Crlf({" 0012"}), NoExit, 12, Crlf({" 0012"})},     // leading blanks are skipped
        {Crlf({"99999"}), NoExit, 34463, Crlf({"99999"})},  // cut to 16 bits
        {Crlf({"65535"}), NoExit, 65535, Crlf({"65535"})},
        {Crlf({"00001"}) + Entries(1) + "\x1A", NoExit, 1, Crlf({"00001"}) + Entries(1)},
        {Crlf({"12"}), 4},
        {Crlf({"0012x"}), 4},
        {Crlf({"0012 "}), 4},
        {Crlf({"000012"}), 4},
        {Crlf({""}), 4},
        {"", 4},
        // Lines that a line-by-line copy of the index would not give back.
        {Crlf({"00001"}) + "0", 4},
        {Crlf({"00001", std::string(256, 'x')}), 4},
        {Crlf({"00001"}) + "a\rb\r\n", 4},
        {Crlf({"00001"}) + Entries(1).substr(0, 40) + "\x1A" + Entries(1), 4},
        {Crlf({"00001"}) + "\x1A" + Entries(1), 4},
        {Crlf({"00000"}), 7, 0, "", true},
        // Behind the counted entries: whole entries, part of one, anything else. It goes.
        {Crlf({"00001"}) + Entries(3), NoExit, 1, Crlf({"00001"}) + Entries(1)},
        {Crlf({"00001"}) + Entries(2).substr(0, 140), NoExit, 1, Crlf({"00001"}) + Entries(1)},
        {Crlf({"00000"}) + "\x1A" + Entries(1), NoExit, 0, Crlf({"00000"})},
        {Crlf({"00000"}) + "0\r", NoExit, 0, Crlf({"00000"})},
        {Crlf({"00000"}) + std::string(300, 'x'), NoExit, 0, Crlf({"00000"})},
        // Fewer entries than the count says: nothing is cut.
        {Crlf({"00003"}) + Entries(2), NoExit, 3, Crlf({"00003"}) + Entries(2)},
        {Crlf({"00003"}) + Entries(2) + "0", 4},
    };
    const std::string entry = Entry(400, "Jane");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before ? c.before->substr(0, 12) : "no index");
        FreshHost();
        FakeMakeDirectory("C:\\MAIL");
        if (c.before) FakePutFile(IndexName, *c.before, c.readOnly);
        TextFile index;
        // No case expects 7, so a count that OpenIndex leaves unset is noticed.
        std::uint16_t count = 7;
        EXPECT_EQ(RunUntilExit([&] {
                      // A stop in here ends the lambda, so the entry is written only to an index
                      // that was accepted.
                      OpenIndex(index, MailFolder, count);
                      WriteIndexEntry(index, Header("Jane"), 400);
                      Close(index);
                  }),
                  c.exitCode);
        if (c.exitCode == NoExit) {
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(FakeFileBytes(IndexName), c.kept + entry);
        } else {
            // A refused index keeps its bytes, so the checks must come before the first cut or
            // write.
            EXPECT_EQ(FakeFileBytes(IndexName), c.before);
        }
        EXPECT_FALSE(IoFailed());
        EXPECT_EQ(FakeListFiles("C:\\MAIL"), std::vector<std::string>{"MAIL.IDX"});
    }
}

TEST(OpenIndex, ShowsTheErrorMessageForABadCountLine) {
    FakePutFile(IndexName, Crlf({"12"}));
    TextFile index;
    std::uint16_t count = 0;
    EXPECT_EQ(RunUntilExit([&] { OpenIndex(index, MailFolder, count); }), 4);
    EXPECT_EQ(FakeOutput(),
              "\n\aError encountered:\nInvalid first line of .IDX file.\n\n"
              "Usage:  REFOLDER folders(s)_to_convert[.SAV]\n");
}

// Takes the whole path: open, append, close, copy under the new count, swap. The count is not
// worked out from the entries: 3 over two entries becomes 4 over three.
TEST(RewriteIndexCount, SwapsInACopyWithTheNewCount) {
    struct CountCase {
        std::string before;
        std::uint16_t added;
        std::string after;
    };
    const CountCase cases[] = {
        {Crlf({"00012"}) + Entries(12), 2, Crlf({"00014"}) + Entries(12)},
        // A count that disagreed with the entries keeps disagreeing by as much.
        {Crlf({"00003"}) + Entries(2), 1, Crlf({"00004"}) + Entries(2)},
        {Crlf({" 0007"}) + Entries(7), 0, Crlf({"00007"}) + Entries(7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.substr(0, 5));
        FreshHost();
        FakePutFile(IndexName, c.before);
        TextFile index;
        TextFile temp;
        std::string added;
        EXPECT_EQ(RunUntilExit([&] {
                      std::uint16_t count = 0;
                      OpenIndex(index, MailFolder, count);
                      // WriteIndexEntry is not given the count, so the caller adds 1 for each
                      // entry: 12 and the entries at 5000 and 5001 make 14.
                      for (std::uint16_t i = 0; i < c.added; ++i) {
                          WriteIndexEntry(index, Header("New"), 5000 + i);
                          added += Entry(5000 + i, "New");
                          ++count;
                      }
                      Close(index);
                      Assign(temp, TempName);
                      RewriteIndexCount(index, temp, count);
                      SwapIndex(index, temp, MailFolder);
                  }),
                  NoExit);
        EXPECT_EQ(FakeFileBytes(IndexName), c.after + added);
        EXPECT_EQ(FakeListFiles("C:\\MAIL"), std::vector<std::string>{"MAIL.IDX"});
        // Both variables follow their files through the renames: index ends with the name of the
        // old file, which is gone by now, and temp with the name of the live index.
        EXPECT_EQ(index.Name, SwapName);
        EXPECT_EQ(temp.Name, IndexName);
        EXPECT_EQ(FakeOpenHandleCount(), 0U);
    }
}

// The old index must first move to the swap name. If that name is taken the run stops with 7, and
// the old index, the leftover and the finished copy all stay on disk.
TEST(SwapIndex, RenamesNothingWhenASwapFileIsLeftOver) {
    const std::string old = Crlf({"00001"}) + Entries(1);
    FakePutFile(IndexName, old);
    FakePutFile(SwapName, "leftover");
    TextFile index;
    TextFile temp;
    Assign(index, IndexName);
    Assign(temp, TempName);
    EXPECT_EQ(RunUntilExit([&] {
                  RewriteIndexCount(index, temp, 2);
                  SwapIndex(index, temp, MailFolder);
              }),
              7);
    EXPECT_EQ(FakeFileBytes(IndexName), old);
    EXPECT_EQ(FakeFileBytes(SwapName), "leftover");
    EXPECT_EQ(FakeFileBytes(TempName), Crlf({"00002"}) + Entries(1));
}

TEST(SwapIndex, LeavesTheOldIndexAsTheSwapFileWhenTheSecondRenameFails) {
    const std::string old = Crlf({"00001"}) + Entries(1);
    FakePutFile(IndexName, old);
    TextFile index;
    TextFile temp;
    Assign(index, IndexName);
    Assign(temp, TempName);
    EXPECT_EQ(RunUntilExit([&] {
                  RewriteIndexCount(index, temp, 2);
                  // Calls are numbered from the start of the test, hence the count so far plus 2:
                  // the first rename is the next call and the second the one after it.
                  FakeFailAt(FakeCallCount() + 2);
                  SwapIndex(index, temp, MailFolder);
              }),
              7);
    // The failed rename is the last call, so nothing moves the old index back; its text is found
    // under the swap name.
    EXPECT_EQ(FakeCalls().back().substr(0, 10), "HostRename");
    EXPECT_EQ(FakeFileBytes(IndexName), std::nullopt);
    EXPECT_EQ(FakeFileBytes(SwapName), old);
    EXPECT_EQ(FakeFileBytes(TempName), Crlf({"00002"}) + Entries(1));
}

// A time that cannot be read or set does not stop the run, and both files must still be closed
// with no failure left recorded.
TEST(CopyTimestamp, GivesTheIndexTheTimeOfTheMessageText) {
    struct TimeCase {
        std::string_view failing;  // the host call made to fail
        std::size_t failAt;        // its number: opening both files makes the first two
        bool copied;
    };
    const TimeCase cases[] = {
        {"", 0, true},
        {"HostGetFileTime", 3, false},  // the index then gets the packed time 0
        {"HostSetFileTime", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        FreshHost();
        FakePutFile(TextName, "text");
        FakePutFile(IndexName, Crlf({"00000"}));
        const HostFileTime indexTime = FakeFileTime(IndexName);
        TextFile messageText;
        TextFile newIndex;
        Assign(messageText, TextName);
        Assign(newIndex, IndexName);
        FakeFailAt(c.failAt);
        EXPECT_EQ(RunUntilExit([&] { CopyTimestamp(messageText, newIndex); }), NoExit);
        if (c.failAt != 0) {
            // Makes sure the failing number hit the intended call; one more host call ahead of it
            // would shift the numbers.
            EXPECT_EQ(FakeCallNumber(c.failing), c.failAt);
        }
        const HostFileTime want = c.copied                         ? FakeFileTime(TextName)
                                  : c.failing == "HostGetFileTime" ? HostPackedTime(0)
                                                                   : indexTime;
        EXPECT_EQ(FakeFileTime(IndexName).Seconds, want.Seconds);
        EXPECT_FALSE(IoFailed());
        EXPECT_EQ(FakeOpenHandleCount(), 0U);
    }
}
