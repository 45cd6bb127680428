// The code-page tables against glibc's iconv, and the rules that were ours to choose: the
// controls, 1252's bytes without a character, and what a terminal is shown.
#include "mail/code_pages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct PageCase {
    CodePage page;
    const char* iconvName;
    std::vector<unsigned char> undefined;  // the bytes iconv refuses
};

const PageCase Pages[] = {
    {CodePage::Cp437, "CP437", {}},
    {CodePage::Cp850, "CP850", {}},
    {CodePage::Cp852, "CP852", {}},
    {CodePage::Cp866, "CP866", {}},
    {CodePage::Cp1252, "CP1252", {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
};

// What iconv makes of one byte of the page as UTF-8; false when it has no character for it.
bool IconvUtf8(const char* page, unsigned char byte, std::string& utf8) {
    iconv_t cd = iconv_open("UTF-8", page);
    // iconv_open fails with the pointer of value -1.
    if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        ADD_FAILURE() << "iconv cannot open " << page;
        return false;
    }
    char in = static_cast<char>(byte);
    char out[8];
    char* inPointer = &in;
    char* outPointer = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const bool converted = iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == 0;
    iconv_close(cd);
    utf8.assign(out, outPointer);
    return converted;
}

std::string Utf8(CodePage page, std::string_view bytes) {
    std::string out;
    AppendUtf8(page, bytes, out);
    return out;
}

std::string Hex(unsigned char byte) {
    constexpr std::string_view Digits = "0123456789ABCDEF";
    return {'0', 'x', Digits[byte >> 4U], Digits[byte & 0xFU]};
}

}  // namespace

TEST(CodePages, MatchIconvForEveryDefinedByte) {
    for (const PageCase& c : Pages) {
        SCOPED_TRACE(c.iconvName);
        std::vector<unsigned char> refused;
        for (int b = 0x20; b <= 0xFF; ++b) {
            if (b == 0x7F) continue;
            const auto byte = static_cast<unsigned char>(b);
            SCOPED_TRACE(Hex(byte));
            std::string want;
            if (!IconvUtf8(c.iconvName, byte, want)) {
                refused.push_back(byte);
                continue;
            }
            EXPECT_EQ(Utf8(c.page, std::string(1, static_cast<char>(byte))), want);
            std::string fromPoint;
            AppendCodePoint(CodePoint(c.page, byte), fromPoint);
            EXPECT_EQ(fromPoint, want);
        }
        // Otherwise a byte iconv gave up on would go unchecked.
        EXPECT_EQ(refused, c.undefined);
    }
}

TEST(CodePages, BytesWithoutACharacterAreC1Controls) {
    for (const unsigned char byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        SCOPED_TRACE(Hex(byte));
        EXPECT_EQ(CodePoint(CodePage::Cp1252, byte), char32_t{byte});
        EXPECT_EQ(Utf8(CodePage::Cp1252, std::string(1, static_cast<char>(byte))),
                  std::string({'\xC2', static_cast<char>(byte)}));
    }
}

TEST(CodePages, ControlsStayControls) {
    std::string controls;
    for (int b = 0x00; b < 0x20; ++b) controls += static_cast<char>(b);
    controls += '\x7F';
    for (const PageCase& c : Pages) {
        SCOPED_TRACE(c.iconvName);
        for (const char control : controls) {
            EXPECT_EQ(CodePoint(c.page, static_cast<unsigned char>(control)),
                      static_cast<char32_t>(control));
        }
        // Appended behind what out holds, byte for byte.
        std::string out = "x";
        AppendUtf8(c.page, controls, out);
        EXPECT_EQ(out, "x" + controls);
    }
}

TEST(ParseCodePage, TakesTheNumberAloneOrBehindCp) {
    struct NameCase {
        std::string_view name;
        bool good;
        CodePage page;
    };
    const NameCase cases[] = {
        {"437", true, CodePage::Cp437},
        {"cp850", true, CodePage::Cp850},
        {"CP852", true, CodePage::Cp852},
        {"866", true, CodePage::Cp866},
        {"CP1252", true, CodePage::Cp1252},
        {"cp1252", true, CodePage::Cp1252},
        {"1251", false, CodePage::Cp437},
        {"", false, CodePage::Cp437},
        {"cp", false, CodePage::Cp437},
        {"cp 437", false, CodePage::Cp437},
        {"437 ", false, CodePage::Cp437},
        {"cpcp437", false, CodePage::Cp437},  // the prefix is taken once
        {"ibm437", false, CodePage::Cp437},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodePage page = CodePage::Cp437;
        EXPECT_EQ(ParseCodePage(c.name, page), c.good);
        EXPECT_EQ(page, c.page);
    }
}

TEST(ParseCodePage, TakesBackEveryName) {
    for (const PageCase& c : Pages) {
        CodePage page = c.page == CodePage::Cp437 ? CodePage::Cp850 : CodePage::Cp437;
        EXPECT_TRUE(ParseCodePage(CodePageName(c.page), page)) << CodePageName(c.page);
        EXPECT_EQ(page, c.page);
    }
}

TEST(AppendCodePoint, GivesEachLengthAndReplacesWhatUtf8CannotCarry) {
    struct PointCase {
        char32_t point;
        std::string_view want;
    };
    const PointCase cases[] = {
        {0x00, std::string_view("\0", 1)},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},  // a surrogate
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.point));
        std::string out;
        AppendCodePoint(c.point, out);
        EXPECT_EQ(out, c.want);
    }
}

TEST(AppendVisible, ShowsControlsAndBadBytesAndPassesTheRest) {
    struct VisibleCase {
        std::string_view utf8;
        std::string_view want;
    };
    const VisibleCase cases[] = {
        {"plain text", "plain text"},
        {"tab\there", "tab\xE2\x90\x89here"},  // TAB: U+2409
        {"\x1B[2J", "\xE2\x90\x9B[2J"},        // ESC cannot reach the terminal
        {"line\n", "line\xE2\x90\x8A"},        // LF: U+240A
        {std::string_view("\0", 1), "\xE2\x90\x80"},
        {"\x1F", "\xE2\x90\x9F"},
        {"\x7F", "\xE2\x90\xA1"},      // DEL: U+2421
        {"\xC2\x85", "\xEF\xBF\xBD"},  // NEL, a C1 control
        {"\xC2\x9F", "\xEF\xBF\xBD"},
        {"\xC2\xA0", "\xC2\xA0"},  // the first point past the C1 controls
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"\x80", "\xEF\xBF\xBD"},  // a continuation byte alone
        {"\xFF", "\xEF\xBF\xBD"},
        // Cut short at the end, with the rest of the character in memory behind it.
        {std::string_view("\xE2\x82\xAC", 2), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE2\x82x", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"\xC3\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9"},  // a lead byte where a continuation belongs
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // "/" overlong in 2 bytes
        {"\xC1\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong in 3
        {"\xF0\x8F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // in 4
        {"\xC0\x8A", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an LF hidden in an overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        std::string out = "x";
        AppendVisible(c.utf8, out);
        EXPECT_EQ(out, "x" + std::string(c.want));
    }
}

TEST(AppendWellFormed, KeepsControlsAndReplacesOnlyBadBytes) {
    struct WellFormedCase {
        std::string_view text;
        std::string_view want;
    };
    const WellFormedCase cases[] = {
        {"M\xC3\xBCll.sav", "M\xC3\xBCll.sav"},
        {"a\x1B\x7F\xC2\x85.sav", "a\x1B\x7F\xC2\x85.sav"},  // controls stay: JSON escapes them
        {"\xFF.sav", "\xEF\xBF\xBD.sav"},                    // a Latin-1 name on a POSIX disk
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string_view("\xE2\x82\xAC", 2), "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const WellFormedCase& c : cases) {
        SCOPED_TRACE(c.want);
        std::string out = "x";
        AppendWellFormed(c.text, out);
        EXPECT_EQ(out, "x" + std::string(c.want));
    }
}
