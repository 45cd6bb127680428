// What the converter knows of one message while it converts it: the values of its header lines,
// already in the widths and forms that the SPEED files take.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::size_t NameFieldLength = 25;
inline constexpr std::size_t LongSubjectLength = 60;

struct MessageHeader {
    std::string Bbs;  // at most 25
    std::uint16_t ConfNumber = 0;
    std::string ConfName;  // at most 25
    std::array<char, 7> Number{};
    std::array<char, 8> ReplyTo{};
    bool Private = false;
    bool Receipt = false;
    bool ExHeader = false;
    std::array<char, 8> Date{};  // MM-DD-YY
    std::array<char, 6> Time{};  // HH:MM and "a" or "p"
    std::string From;            // exactly 25
    std::string To;              // exactly 25
    std::string Subject;         // exactly 25
    bool Read = false;
    std::string LongSubject;  // at most 60: the whole subject when it is longer than 25
    bool HasLongSubject = false;
};

// Blanks in the fixed fields and the names, empty texts, zero and false elsewhere.
void ClearHeader(MessageHeader& header);

// Puts text's characters into a fixed field from its first position on; the field's other
// positions keep what they held, and characters past its end are dropped.
void PutChars(std::span<char> field, std::string_view text);

[[nodiscard]] inline std::string_view View(std::span<const char> field) {
    return {field.data(), field.size()};
}
