// The export floor's rules that no folder shows whole: which message a reply answers, the
// addresses made up for names, and how header text is folded and encoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/header_fields.h"
#include "export/identity.h"
#include "export/thread_map.h"

namespace {

// Board has a default so that the cases about numbers share one board; a case names a board only
// when boards are what it tests.
struct Posting {
    std::string Number;
    std::string ReplyTo;
    std::string Board = "B";
};

struct ThreadCase {
    const char* Name;
    std::vector<Posting> Folder;
    // The place of the message each one answers, -1 for none.
    std::vector<int> Answers;
};

// Feeds each folder to the map in order, resolves it once, and compares every record's Parent with
// the expected place. Places count from 0 in folder order, so the chain of three gives -1, 0, 1.
TEST(ExportThreads, EachReplyAnswersTheMessageItsNumberNames) {
    const ThreadCase cases[] = {
        {"a chain of three", {{"1", ""}, {"2", "1"}, {"3", "2"}}, {-1, 0, 1}},
        {"the nearest one in front", {{"1", ""}, {"1", ""}, {"2", "1"}}, {-1, -1, 1}},
        {"in front wins over behind", {{"1", ""}, {"2", "1"}, {"1", ""}}, {-1, 0, -1}},
        {"the only one behind", {{"2", "1"}, {"1", ""}}, {1, -1}},
        {"several behind: none", {{"2", "1"}, {"1", ""}, {"1", ""}}, {-1, -1, -1}},
        {"another board: none", {{"1", "", "A"}, {"2", "1", "B"}}, {-1, -1}},
        {"itself: none", {{"1", "1"}}, {-1}},
        // Each answers the other: the link that points forward goes.
        {"a loop", {{"1", "2"}, {"2", "1"}}, {-1, 0}},
        {"no number answers nothing", {{"", ""}, {"2", ""}}, {-1, -1}},
    };
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ThreadMap map;
        // Raised before use, so entries count from 1 while places in Records count from 0: the
        // posting at place 0 has entry 1.
        std::uint32_t entry = 0;
        for (const Posting& posting : c.Folder) {
            MailMessage message;
            message.Entry = ++entry;
            message.Number = posting.Number;
            message.ReplyTo = posting.ReplyTo;
            message.Board = posting.Board;
            AddToThreadMap(map, message, entry, false, false, true);
        }
        // Must wait until the whole folder is added, since a reply may stand before the message it
        // answers, as in the case where the only match is behind.
        ResolveThreads(map);
        std::vector<int> answers;
        for (const ThreadRecord& record : map.Records) {
            answers.push_back(record.Parent == NoMessage ? -1 : static_cast<int>(record.Parent));
        }
        EXPECT_EQ(answers, c.Answers);
    }
}

// Builds a chain of 15 in which each message answers the one before. The last, at place 14, has 14
// messages above it but gets ten references: place 0, then the nine nearest, 5 to 13, oldest
// first; 1 to 4 are left out.
TEST(ExportThreads, ReferencesNameTheFirstMessageAndTheNearestAbove) {
    ThreadMap map;
    for (std::uint32_t n = 1; n <= 15; ++n) {
        MailMessage message;
        message.Entry = n;
        message.Number = std::to_string(n);
        message.ReplyTo = n > 1 ? std::to_string(n - 1) : "";
        AddToThreadMap(map, message, n, false, false, true);
    }
    ResolveThreads(map);
    const std::vector<std::uint32_t> want = {0, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    EXPECT_EQ(ReferencesOf(map, 14), want);
    // Here the first message is also the nearest one above, and it must be listed once, not twice.
    EXPECT_EQ(ReferencesOf(map, 1), std::vector<std::uint32_t>{0});
    EXPECT_TRUE(ReferencesOf(map, 0).empty());
}

struct AddressCase {
    std::string Name;
    std::string Board;
    std::string Want;
};

// Names become lower-case parts joined by dots, boards by hyphens, and a run of other characters
// gives one separator: the comma and blank in the third name make one dot. The name of 70 letters
// keeps 55, and with a dot and eight digest digits fills the 64 characters that mail allows before
// the at sign.
TEST(ExportAddresses, AreDotAtomsUnderInvalid) {
    const AddressCase cases[] = {
        {"Bob Sample", "Harbour Lights BBS", "bob.sample@harbour-lights-bbs.invalid"},
        {"BOB  SAMPLE", "harbour lights bbs", "bob.sample@harbour-lights-bbs.invalid"},
        {"O'Brien, Pat", "", "o.brien.pat@no-board.invalid"},
        {"", "-The Board-", "unknown@the-board.invalid"},
        // Bytes beyond ASCII, and a name too long, carry a digest of the bytes.
        {"J\x81rgen", "Caf\x82", "j.rgen.0cce5519@caf-a553bc60.invalid"},
        {std::string(70, 'a'), "B", std::string(55, 'a') + ".4eebf7b5@b.invalid"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.Want);
        EXPECT_EQ(MadeUpAddress(c.Name, c.Board), c.Want);
    }
}

struct FieldCase {
    std::string Text;
    std::string Want;
};

// A fold keeps the blank as the start of the next line. In the last case the first line comes to
// 76 characters: 9 for the field name, 10 to open the word, 55 letters and 2 to close it.
TEST(ExportHeaders, FoldPlainTextAtBlanksAndEncodeTheRestInShortWords) {
    // The literal with the umlaut is split before its "e" because a hex escape takes every hex
    // digit that follows and would swallow that letter.
    const FieldCase cases[] = {
        {"Hello there", "Subject: Hello there\n"},
        {std::string(60, 'a') + " " + std::string(20, 'b'),
         "Subject: " + std::string(60, 'a') + "\n " + std::string(20, 'b') + "\n"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e, \"x\"",
         "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe,_\"x\"?=\n"},
        // Text that looks like an encoded word is encoded itself.
        {"=?x?q?y?=", "Subject: =?utf-8?q?=3D=3Fx=3Fq=3Fy=3F=3D?=\n"},
        {std::string(100, 'z'), "Subject: =?utf-8?q?" + std::string(55, 'z') + "?=\n =?utf-8?q?" +
                                    std::string(45, 'z') + "?=\n"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.Text);
        HeaderBlock block;
        AddTextField(block, "Subject", c.Text);
        EXPECT_EQ(block.Text, c.Want);
    }
}

// An ASCII name with a comma is put in quotes, but one beyond ASCII becomes an encoded word, where
// comma, quote and colon must be escaped too because they have a meaning in an address list. The
// Subject test leaves comma and quote as they are.
TEST(ExportHeaders, EncodeCommasQuotesAndColonsOfNames) {
    const FieldCase cases[] = {
        {"Bob Sample", "From: Bob Sample <a@b.invalid>\n"},
        {"Smith, Bob", "From: \"Smith, Bob\" <a@b.invalid>\n"},
        {"M\xC3\xBCller, \"J\": x",
         "From: =?utf-8?q?M=C3=BCller=2C_=22J=22=3A_x?= <a@b.invalid>\n"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.Text);
        HeaderBlock block;
        AddAddressField(block, "From", c.Text, "a@b.invalid");
        EXPECT_EQ(block.Text, c.Want);
    }
}

}  // namespace
