/*
 * Tests the number and text helpers with tables of inputs and results. Positions count from 1
 * throughout, in the code ReadNumber gives for a bad text as well as in Copy and Pos, which leaves
 * 0 free to mean success in the one and not found in the other.
 */
#include "runtime/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

TEST(ReadNumber, ReadsTheWholeTextOrGivesWhereItStopped) {
    struct NumberCase {
        std::string_view text;
        std::int32_t value;
        int code;
    };
    // The code is the position of the first character that does not fit, or the length plus 1 when
    // the text ends too early, and the value is then 0. Decimal and hexadecimal differ on
    // overflow: 2147483648 fails at its tenth digit, while $100000001 drops its top digit and
    // gives 1.
    const NumberCase cases[] = {
        {" 12", 12, 0},
        {"   -5", -5, 0},
        {"+7", 7, 0},
        {"12a", 0, 3},
        {"12 ", 0, 3},  // a blank after the digits is no part of the number
        {"1 2", 0, 2},
        {"", 0, 1},
        {"   ", 0, 4},  // blanks only: the length plus 1
        {"-", 0, 2},
        {"+", 0, 2},
        {"-0", 0, 0},
        {"\t12", 0, 1},  // a tab is not a blank
        {"$1F", 31, 0},
        {"$1f", 31, 0},
        {"-$10", -16, 0},
        {"$FFFFFFFF", -1, 0},
        {"$100000001", 1, 0},  // only the lowest 32 bits are kept
        {"$", 0, 2},
        {"$G", 0, 2},
        {"2147483647", 2147483647, 0},
        {"-2147483648", INT32_MIN, 0},
        {"2147483648", 0, 10},  // out of range: stops at the digit that overflows
        {"-2147483649", 0, 11},
        {"00012", 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + std::string(c.text) + "\"");
        const NumberResult result = ReadNumber(c.text);
        EXPECT_EQ(result.Value, c.value);
        EXPECT_EQ(result.Code, c.code);
    }
}

// The width is a minimum: 123 in width 2 stays 123. Any 16-bit value fits into five digits, the
// largest being 65535.
TEST(ZeroPad, PadsWithZerosAndNeverCuts) {
    struct PadCase {
        std::uint16_t n;
        int width;
        std::string_view want;
    };
    const PadCase cases[] = {
        {7, 5, "00007"}, {65535, 5, "65535"}, {0, 2, "00"}, {123, 2, "123"}, {5, 0, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(ZeroPad(c.n, c.width), c.want);
    }
}

// Unlike the number helpers this one cuts: of thirty characters the first 25 stay.
TEST(PadTo25, GivesExactly25Characters) {
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz1234";
    EXPECT_EQ(PadTo25(thirty), thirty.substr(0, 25));
    EXPECT_EQ(PadTo25(""), std::string(25, ' '));
    EXPECT_EQ(PadTo25("Jane"), "Jane" + std::string(21, ' '));
    EXPECT_EQ(PadTo25(thirty.substr(0, 25)), thirty.substr(0, 25));
}

// The sign counts towards the width, so -3 in width 4 gets two blanks.
TEST(FormatNumber, RightAlignsWithBlanksAndNeverCuts) {
    struct FormatCase {
        std::int64_t value;
        int width;
        std::string_view want;
    };
    const FormatCase cases[] = {
        {3, 2, " 3"}, {-3, 4, "  -3"},     {123, 2, "123"},
        {0, 0, "0"},  {65535, 0, "65535"}, {INT32_MIN, 0, "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(FormatNumber(c.value, c.width), c.want);
    }
}

// Index 0 is moved up to 1 without shortening the count, so 0 and 2 give he and not h. A count
// that runs past the end gives what is left: 4 and 10 give lo.
TEST(Copy, ClampsIndexAndCountToTheText) {
    struct CopyCase {
        std::string_view text;
        int index;
        int count;
        std::string_view want;
    };
    const CopyCase cases[] = {
        {"hello", 2, 3, "ell"}, {"hello", 0, 2, "he"},  // an index below 1 counts as 1
        {"hello", -5, 2, "he"}, {"hello", 3, -1, ""},   // a negative count as 0
        {"hello", 4, 10, "lo"}, {"hello", 5, 1, "o"},  {"hello", 6, 1, ""},  // past the end
        {"", 1, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.index) + " " +
                     std::to_string(c.count));
        EXPECT_EQ(Copy(c.text, c.index, c.count), c.want);
    }
}

TEST(Pos, GivesTheFirstOccurrenceFromOne) {
    EXPECT_EQ(Pos(',', "12,General,x"), 3);
    EXPECT_EQ(Pos(',', "General"), 0);
    EXPECT_EQ(Pos(':', ":x"), 1);
}
