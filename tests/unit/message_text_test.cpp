/*
 * Tests the blocks appended to the message text file: their exact bytes, and the offset at which
 * each begins. WriteOneMessage is the path most of the tests share: it stages the body in the
 * temporary file, opens the message text, which sets the offset, and then lets WriteMessage put
 * the header lines and the staged body behind the existing text. The offset has to be that of the
 * first byte of the new block, so the tests set it against file sizes and against the bytes found
 * there.
 */
#include "writing/message_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reading/message_header.h"
#include "runtime/errors.h"
#include "tests/fake_host.h"
#include "tests/unit/test_files.h"
#include "writing/message_block.h"

namespace {

// One message as the driver writes it: staged body, block appended, both files closed.
// Gives the message's offset, or -2 when the run stopped.
std::int32_t WriteOneMessage(const MessageHeader& header, const std::vector<std::string>& body) {
    TextFile temp;
    Assign(temp, TempName);
    OpenWrite(temp);
    for (const auto& line : body) WriteLine(temp, line);
    TextFile messageText;
    // Offsets start at 0, so -2 cannot be mistaken for one. It is also returned when the run stops
    // after the offset was set.
    std::int32_t offset = -2;
    const int exitCode = RunUntilExit([&] {
        OpenMessageText(messageText, MailFolder, offset);
        // The temporary file is still open for writing here. WriteMessage turns it round and reads
        // it to its end, which the checks below confirm, so the caller only has to close and erase
        // it.
        WriteMessage(messageText, temp, header, body.size());
        EXPECT_EQ(messageText.Mode, FileMode::Writing);
        EXPECT_EQ(temp.Mode, FileMode::Reading);
        EXPECT_TRUE(AtEnd(temp));
        Close(messageText);
        Close(temp);
        Erase(temp);
        // A failure recorded by the steps before, closing and erasing included, stops the run here
        // and turns the result into -2.
        CheckIo();
    });
    return exitCode == NoExit ? offset : -2;
}

MessageHeader Cleared() {
    MessageHeader header;
    ClearHeader(header);
    return header;
}

}  // namespace

TEST(StatusChar, ComesFromThePrivateAndReadFlags) {
    EXPECT_EQ(StatusChar(false, false), ' ');
    EXPECT_EQ(StatusChar(false, true), '-');
    EXPECT_EQ(StatusChar(true, false), '*');
    EXPECT_EQ(StatusChar(true, true), '+');
}

TEST(WriteMessage, WritesEightHeaderLinesTheLongSubjectAndTheBody) {
    const std::string forty = "A subject that is forty characters long.";
    // A block opens with the status character and A, then conference number, conference name, BBS,
    // date, time, reply number and line count. The count takes in the long subject line: one body
    // line with a long subject gives 2, three body lines without one give 3.
    struct BlockCase {
        // One case captures the subject by reference, and such a lambda does not convert to a
        // plain function pointer.
        std::function<void(MessageHeader&)> fill;
        std::vector<std::string> body;
        std::string block;
    };
    const BlockCase cases[] = {
        // A public unread message without a "Conference" or "BBS" line.
        {[](MessageHeader&) {},
         {"b1", "b2", "b3"},
         Crlf({" A", ":0", ":", ":", std::string(8, ' '), std::string(6, ' '), std::string(8, ' '),
               "3", "b1", "b2", "b3"})},
        {[&](MessageHeader& h) {
             h.Private = true;
             h.Read = true;
             h.ConfNumber = 12;
             h.ConfName = "General";
             h.Bbs = "The Board";
             PutChars(h.Date, "09-14-94");
             PutChars(h.Time, "01:45p");
             PutChars(h.ReplyTo, "123");
             h.LongSubject = forty;
             h.HasLongSubject = true;
         },
         {"body"},
         Crlf({"+A", ":12", ":General", ":The Board", "09-14-94", "01:45p", "123     ", "2",
               "\xFF@SUBJECT:" + forty + std::string(20, ' ') + "N", "body"})},
        {[](MessageHeader& h) { h.Private = true; },
         {},
         Crlf({"*A", ":0", ":", ":", std::string(8, ' '), std::string(6, ' '), std::string(8, ' '),
               "0"})},
        {[](MessageHeader& h) { h.Read = true; },
         {""},
         Crlf({"-A", ":0", ":", ":", std::string(8, ' '), std::string(6, ' '), std::string(8, ' '),
               "1", ""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block.substr(0, 2));
        FreshHost();
        FakeMakeDirectory("C:\\MAIL");
        MessageHeader header = Cleared();
        c.fill(header);
        EXPECT_EQ(WriteOneMessage(header, c.body), 0);
        EXPECT_EQ(FakeFileBytes(TextName), c.block);
        EXPECT_EQ(FakeListFiles("C:\\MAIL"), std::vector<std::string>{"MAIL.CNF"});
    }
}

// The line is made of 10 characters up to the colon, the subject padded from 40 to 60, and a
// closing N: 10 + 60 + 1 = 71, line end not counted.
TEST(WriteMessage, PutsA71ByteSubjectLineForAFortyCharacterSubject) {
    FakeMakeDirectory("C:\\MAIL");
    MessageHeader header = Cleared();
    header.LongSubject = std::string(40, 's');
    header.HasLongSubject = true;
    ASSERT_EQ(WriteOneMessage(header, {}), 0);
    const std::string block = *FakeFileBytes(TextName);
    const auto subjectLine = block.find('\xFF');
    ASSERT_NE(subjectLine, std::string::npos);
    EXPECT_EQ(block.find("\r\n", subjectLine) - subjectLine, 71U);
}

TEST(OpenMessageText, GivesTheOffsetWhereTheNewBlockBegins) {
    struct OffsetCase {
        std::optional<std::string> before;
        std::int32_t offset;  // -2: the run stops with error 7
        bool readOnly = false;
    };
    // Ctrl-Z characters at the very end are overwritten, whether one or three: old and its line
    // end take 5 bytes, so the block begins at 5. A Ctrl-Z with text behind it is kept: 3 + 1 + 8
    // = 12.
    const OffsetCase cases[] = {
        {std::nullopt, 0},
        {std::string(400, 'x'), 400},
        {Crlf({"old"}) + "\x1A", 5},  // where the end-of-file mark stood
        {Crlf({"old"}) + "\x1A\x1A\x1A", 5},
        {"old\x1A" + Crlf({"inside"}), 12},
        {Crlf({"old"}), -2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        FreshHost();
        FakeMakeDirectory("C:\\MAIL");
        if (c.before) FakePutFile(TextName, *c.before, c.readOnly);
        EXPECT_EQ(WriteOneMessage(Cleared(), {"b"}), c.offset);
        if (c.offset >= 0) {
            EXPECT_EQ(FakeFileBytes(TextName)->substr(static_cast<std::size_t>(c.offset), 4),
                      " A\r\n");
        } else {
            EXPECT_EQ(FakeFileBytes(TextName), c.before);
        }
    }
}

TEST(OpenMessageText, StopsWithError7WhenTheNameIsADirectory) {
    FakeMakeDirectory("C:\\MAIL\\MAIL.CNF");
    EXPECT_EQ(WriteOneMessage(Cleared(), {"b"}), -2);
}

// With no padding to cut, the second offset is simply the file size after the first message.
TEST(OpenMessageText, ContinuesOffsetsFromBlockToBlock) {
    FakeMakeDirectory("C:\\MAIL");
    EXPECT_EQ(WriteOneMessage(Cleared(), {"b1", "b2"}), 0);
    const auto firstBlock = static_cast<std::int32_t>(FakeFileBytes(TextName)->size());
    EXPECT_EQ(WriteOneMessage(Cleared(), {"c1"}), firstBlock);
}

// Old mail with a Ctrl-Z inside it, one byte out of reach of the last 128 bytes, and Ctrl-Z
// padding behind: cutting the padding brings the older Ctrl-Z within reach of every later open,
// and none may cut there.
TEST(WriteMessage, KeepsEarlierTextThatHoldsACtrlZ) {
    FakeMakeDirectory("C:\\MAIL");
    // 7 bytes, the Ctrl-Z at position 7, then 28 bytes make 36. With 100 bytes of padding the file
    // has 136, and its last 128 begin at position 8. Without the padding all 36 bytes lie within
    // reach.
    const std::string old = Crlf({"first"}) + "\x1A" + Crlf({std::string(26, 'o')});
    FakePutFile(TextName, old + std::string(100, '\x1A'));
    const auto offset = static_cast<std::int32_t>(old.size());
    EXPECT_EQ(WriteOneMessage(Cleared(), {"b1", "b2"}), offset);
    // The first block has 42 bytes of header lines up to the reply number, 3 for the count line
    // and 8 for b1 and b2, which makes 53.
    EXPECT_EQ(WriteOneMessage(Cleared(), {"c1"}), offset + 53);
    EXPECT_EQ(FakeFileBytes(TextName),
              old +
                  Crlf({" A", ":0", ":", ":", std::string(8, ' '), std::string(6, ' '),
                        std::string(8, ' '), "2", "b1", "b2"}) +
                  Crlf({" A", ":0", ":", ":", std::string(8, ' '), std::string(6, ' '),
                        std::string(8, ' '), "1", "c1"}));
}
