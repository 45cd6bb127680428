/*
 * Reads and formats numbers and cuts texts by 1-based positions, with 0 from Pos meaning not
 * found. ReadNumber reports failure through Code instead of throwing. Copy and Cut return views
 * into the caller's text, which must outlive them.
 */
#include "runtime/numbers.h"

#include <algorithm>
#include <limits>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

NumberResult StoppedAt(std::size_t index) {
    // Turns the 0-based index into a position and drops any digits already read: "12a" gives Value
    // 0 and Code 3.
    return {0, static_cast<int>(index + 1)};
}

}  // namespace

NumberResult ReadNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i < text.size() && text[i] == '$') {
        ++i;
        const std::size_t first = i;
        std::uint32_t value = 0;
        while (i < text.size() && HexDigit(text[i]) >= 0) {
            // Digits beyond eight push the earliest ones out; "$FFFFFFFF" fills all 32 bits and
            // reads as -1.
            value = (value << 4U) | static_cast<std::uint32_t>(HexDigit(text[i]));
            ++i;
        }
        if (i == first || i < text.size()) return StoppedAt(i);
        // Unsigned negation wraps by definition, so "-$10" gives -16 with no signed overflow.
        if (negative) value = 0U - value;
        return {static_cast<std::int32_t>(value), 0};
    }
    const std::size_t first = i;
    // The negative range reaches one further: "-2147483648" is read, while "2147483648" stops at
    // position 10.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    while (i < text.size() && IsDigit(text[i])) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is.
        if (magnitude > limit) return StoppedAt(i);
        ++i;
    }
    if (i == first || i < text.size()) return StoppedAt(i);
    return {static_cast<std::int32_t>(negative ? -magnitude : magnitude), 0};
}

std::string FormatNumber(std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
    }
    return digits;
}

std::string ZeroPad(std::uint16_t n, int width) {
    std::string digits = std::to_string(n);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return digits;
}

std::string PadTo25(std::string_view text) {
    std::string padded(Cut(text, 25));
    padded.resize(25, ' ');
    return padded;
}

std::string_view Copy(std::string_view text, int index, int count) {
    index = std::max(index, 1);
    // Callers may compute a negative count, as SplitAtComma does when there is no comma; it gives
    // an empty text.
    count = std::max(count, 0);
    const auto start = static_cast<std::size_t>(index - 1);
    // substr throws when the start lies past the end, so that case returns early.
    if (start >= text.size()) return {};
    return text.substr(start, static_cast<std::size_t>(count));
}

int Pos(char c, std::string_view text) {
    const auto found = text.find(c);
    return found == std::string_view::npos ? 0 : static_cast<int>(found + 1);
}

std::string_view Cut(std::string_view text, std::size_t max) {
    return text.substr(0, max);
}
