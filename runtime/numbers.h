// Numbers and short texts: reading a number the DOS way, and the fixed-width forms the folder
// files use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Longest text a line or a field can hold.
inline constexpr std::size_t MaxTextLength = 255;

struct NumberResult {
    std::int32_t Value = 0;
    // 0 when the whole text was a number; otherwise the 1-based position where reading stopped.
    int Code = 0;
};

// Leading blanks, an optional sign, then decimal digits or "$" and hexadecimal digits.
[[nodiscard]] NumberResult ReadNumber(std::string_view text);

// Decimal, right-aligned with blanks in at least width columns, never cut.
[[nodiscard]] std::string FormatNumber(std::int64_t value, int width);

// n in decimal with "0" in front up to width characters, never cut.
[[nodiscard]] std::string ZeroPad(std::uint16_t n, int width);

// Exactly 25 characters: the first 25 of text, blank-filled.
[[nodiscard]] std::string PadTo25(std::string_view text);

// At most count characters from the 1-based index on; empty past the end.
[[nodiscard]] std::string_view Copy(std::string_view text, int index, int count);

// The 1-based position of the first c in text, 0 when there is none.
[[nodiscard]] int Pos(char c, std::string_view text);

// The first max characters of text.
[[nodiscard]] std::string_view Cut(std::string_view text, std::size_t max);
