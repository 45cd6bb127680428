/*
 * Pins down which DOS file names are accepted, how they match patterns and take over the spelling
 * of another name, how a command tail is cut into words and how a packed date and time is taken
 * apart. Apart from a sweep over the byte values and a few single comparisons, the tests walk
 * tables of inputs and wanted results, with a trace that tells which row failed. They share no
 * state, so a row or a test can be added without regard to order.
 */
#include "host/dos_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Every byte that a DOS name may hold, apart from the dot between name and extension.
bool AllowedInName(unsigned char byte) {
    // A string_view made from a literal leaves out the closing zero byte, so byte 0 is not found
    // here and counts as refused.
    constexpr std::string_view Allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&'()-@^_`{}~";
    // The parameter must be unsigned: where char is signed, bytes from 0x80 up would be negative
    // and fail this comparison.
    return byte >= 0x80 || Allowed.find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

TEST(IsDosName, TakesEightDotThreeNamesOnly) {
    struct NameCase {
        std::string_view name;
        bool want;
    };
    // The rows try both sides of each limit: eight characters pass and nine fail before the dot,
    // three pass and four fail behind it. A dot needs something on either side.
    const NameCase cases[] = {
        {"A", true},          {"ABCDEFGH", true},   {"ABCDEFGH.ABC", true},
        {"mail.sav", true},   {"A.B", true},        {"", false},
        {".", false},         {"..", false},        {".SAV", false},  // no name before the dot
        {"MAIL.", false},     {"ABCDEFGHI", false}, {"ABCDEFGHI.SAV", false},
        {"MAIL.SAVE", false}, {"A.B.C", false},     {"MAIL .SAV", false},
        {" MAIL", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsDosName(c.name), c.want);
    }
}

TEST(IsDosName, TakesEachByteByTheListOfNameCharacters) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte) {
        // One wanted result cannot serve both checks for a dot: "A.B" is a good name, "AB.." is
        // not.
        if (byte == '.') continue;
        const char c = static_cast<char>(byte);
        SCOPED_TRACE(byte);
        const bool want = AllowedInName(static_cast<unsigned char>(byte));
        EXPECT_EQ(IsDosName(std::string("A") + c + "B"), want);
        EXPECT_EQ(IsDosName(std::string("AB.") + c), want);
    }
}

TEST(MatchesDosPattern, MatchesNameAndExtensionApart) {
    struct PatternCase {
        std::string_view pattern;
        std::string_view name;
        bool want;
    };
    const PatternCase cases[] = {
        {"MAIL.SAV", "MAIL.SAV", true},
        {"mail.sav", "MAIL.SAV", true},
        {"MAIL.SAV", "MAILBOX.SAV", false},
        {"MAIL", "MAIL.SAV", false},
        {"MAIL?", "MAIL", true},  // "?" matches the end of its part
        {"MAIL?", "MAILS", true},
        {"MAIL?", "MAILXX", false},
        {"M?IL", "MIL", false},
        {"?", "AB", false},
        {"????????.???", "A", true},
        {"M*X", "MAIL", true},  // what follows "*" in its part is ignored
        {"M*X.SAV", "MAIL.SAV", true},
        {"A*B.S*X", "AZZ.SAV", true},
        {"*", "MAIL", true},
        {"*", "MAIL.SAV", false},  // "*" alone leaves the extension empty
        {"*.*", "MAIL", true},
        {"*.*", "MAIL.SAV", true},
        {"*.SAV", "MAIL.SAV", true},
        {"*.SAV", "MAIL.CNF", false},
        {"*.SAV", "SAV", false},
        {"*.S", "MAIL.SAV", false},
        {"*.SA?", "MAIL.SA", true},
        {"MAIL.*", "MAIL", true},
        {"M?IL.S?V", "MAIL.SAV", true},
        {"MAIL.SAV", "MAIL.SAX", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " against " + std::string(c.name));
        EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.want);
    }
}

TEST(SpellLike, SpellsANewNameLikeTheSavedFolderFile) {
    struct SpellCase {
        std::string_view newName;
        std::string_view savedName;
        std::string_view want;
    };
    // Case is taken over in both directions, so a lower-case new name is raised beside "MAIL.SAV".
    // Beside "mAiL.SaV" the extension CNF becomes "CnF": upper like S, lower like a, upper like V.
    // A digit has no case and stays.
    const SpellCase cases[] = {
        {"MAIL.CNF", "mail.sav", "mail.cnf"},
        {"MAIL.IDX", "mail.sav", "mail.idx"},
        {"MAIL.TMP", "mail.sav", "mail.tmp"},
        {"MAIL.SWP", "mail.sav", "mail.swp"},
        {"MAIL.CNF", "MAIL.SAV", "MAIL.CNF"},
        {"mail.cnf", "MAIL.SAV", "MAIL.CNF"},
        {"MAIL.CNF", "Mail.sav", "Mail.cnf"},
        {"MAIL.CNF", "mAiL.SaV", "mAiL.CnF"},  // each extension letter follows its position
        {"MAIL", "mail.sav", "mail"},
        {"NEWS1.CNF", "news1.sav", "news1.cnf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.newName) + " beside " + std::string(c.savedName));
        EXPECT_EQ(SpellLike(c.newName, c.savedName), c.want);
    }
}

TEST(UpperAscii, RaisesAsciiLettersOnly) {
    struct UpperCase {
        std::string_view text;
        std::string_view want;
    };
    const UpperCase cases[] = {
        {"mail.sav", "MAIL.SAV"},
        {"azAZ09", "AZAZ09"},
        {"`{}~@[", "`{}~@["},              // the neighbours of the letters stay
        {"\xE4\xE9\xFF", "\xE4\xE9\xFF"},  // no code page: bytes from 0x80 up stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpperAscii(c.text), c.want);
        // The overload for a single character must agree with the one for a text. Both columns of
        // a row need the same length, since i indexes both.
        for (std::size_t i = 0; i < c.text.size(); ++i) EXPECT_EQ(UpperAscii(c.text[i]), c.want[i]);
    }
}

TEST(EqualIgnoringCase, IgnoresAsciiLetterCaseOnly) {
    EXPECT_TRUE(EqualIgnoringCase("Mail.Sav", "mAIL.sAV"));
    // A trailing blank counts: texts of different length are not equal.
    EXPECT_FALSE(EqualIgnoringCase("MAIL", "MAIL "));
    EXPECT_FALSE(EqualIgnoringCase("@", "`"));  // 0x40 and 0x60 differ by the case bit
    EXPECT_FALSE(EqualIgnoringCase("\xC4", "\xE4"));
}

TEST(CutCommandTail, CutsAtEveryByteUpToABlankAndNowhereElse) {
    struct TailCase {
        std::string_view tail;
        std::vector<std::string> want;
    };
    // The literal with control bytes is written in pieces because a hex escape takes in every hex
    // digit behind it: "\x01B" would be the single byte 0x1B. Runs of blanks, also at the ends,
    // give no empty words.
    const TailCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {" MAIL", {"MAIL"}},
        {"\tMAIL\t", {"MAIL"}},
        {"a b", {"a", "b"}},
        {"\"a b\"", {"\"a", "b\""}},  // quotes mean nothing
        {std::string_view("A\x01"
                          "B\x1F"
                          "C\x20"
                          "D",
                          7),
         {"A", "B", "C", "D"}},
        {"\x21\x7F\x80\xFF", {"\x21\x7F\x80\xFF"}},  // from 0x21 on, every byte is text
        {"*.SAV  SUB\\*", {"*.SAV", "SUB\\*"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(CutCommandTail(c.tail), c.want);
    }
}

TEST(UnpackDosTime, GivesTheFieldsAndCountsMonthAndDayZeroAsOne) {
    struct TimeCase {
        std::uint32_t packed;
        int year, month, day, hour, minute, second;
    };
    // The upper 16 bits hold the date and the lower 16 the time. Years count from 1980, so 14
    // gives 1994, and seconds are stored halved, so 29 gives 58. With all bits set the year is
    // 1980 + 127 = 2107 and the seconds are 2 * 31 = 62.
    const TimeCase cases[] = {
        {0, 1980, 1, 1, 0, 0, 0},
        {(14U << 9 | 9U << 5 | 14U) << 16 | (23U << 11 | 59U << 5 | 29U), 1994, 9, 14, 23, 59, 58},
        {0xFFFFFFFFU, 2107, 15, 31, 31, 63, 62},  // as packed: no field is checked here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packed);
        const DosTimeParts parts = UnpackDosTime(c.packed);
        EXPECT_EQ(parts.Year, c.year);
        EXPECT_EQ(parts.Month, c.month);
        EXPECT_EQ(parts.Day, c.day);
        EXPECT_EQ(parts.Hour, c.hour);
        EXPECT_EQ(parts.Minute, c.minute);
        EXPECT_EQ(parts.Second, c.second);
    }
}
