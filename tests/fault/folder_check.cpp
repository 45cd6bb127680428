/*
 * Parses the bytes of an index and follows each entry's offset into the text file, so that a test
 * can tell whether the two agree. ParseIndex fills an IndexView, which CheckFolder then walks:
 * BlockAt measures the block at an entry's offset, and BlockOrEndAt looks at what lies right
 * behind it. Nothing is kept between calls. CutForAppend stands apart from this path and works on
 * the text file alone.
 */
#include "tests/fault/folder_check.h"

#include <algorithm>

namespace {

constexpr char CtrlZ = '\x1A';
constexpr std::size_t HeaderLines = 8;

// The line that starts at pos, without its CR LF; false when no CR LF ends it.
bool LineAt(std::string_view text, std::size_t& pos, std::string_view& line) {
    // Only the first CR is tried: in "a\rb\r\n" it is followed by "b", so the line is refused. On
    // failure pos and line keep their old values.
    const auto cr = text.find('\r', pos);
    if (cr == std::string_view::npos || cr + 1 >= text.size() || text[cr + 1] != '\n') {
        return false;
    }
    line = text.substr(pos, cr - pos);
    pos = cr + 2;
    return true;
}

bool AllDigits(std::string_view text) {
    // all_of is true for an empty text, which must not reach the number conversions.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsStatusLine(std::string_view line) {
    return line.size() == 2 && line[1] == 'A' &&
           (line[0] == ' ' || line[0] == '-' || line[0] == '*' || line[0] == '+');
}

}  // namespace

std::string ParseIndex(std::string_view bytes, IndexView& index) {
    index = IndexView{};
    std::size_t pos = 0;
    std::string_view line;
    if (!LineAt(bytes, pos, line)) return "no count line";
    // Five digits and the CR LF make 7 bytes, the length the sweep test skips to reach the
    // entries.
    if (line.size() != 5 || !AllDigits(line)) return "bad count line '" + std::string(line) + "'";
    index.Count = static_cast<std::uint32_t>(std::stoul(std::string(line)));
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        std::string_view offset;
        // Ten digits at most keep the value well within what stoll can hold.
        if (!LineAt(bytes, pos, offset) || !AllDigits(offset) || offset.size() > 10) {
            return "bad offset line at byte " + std::to_string(start);
        }
        const std::size_t widths[] = {25, 25, 7, 25};
        for (const std::size_t width : widths) {
            if (!LineAt(bytes, pos, line) || line.size() != width) {
                return "bad entry line at byte " + std::to_string(start);
            }
        }
        if (!LineAt(bytes, pos, line) || line != "Y ") {
            return "bad last entry line at byte " + std::to_string(start);
        }
        // The stored text starts with the offset line, so a caller that compares entries at
        // different offsets must skip that line.
        index.Entries.push_back(
            {std::stoll(std::string(offset)), std::string(bytes.substr(start, pos - start))});
    }
    return {};
}

std::string BlockAt(std::string_view text, std::int64_t offset, std::string& block) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= text.size()) {
        return "offset " + std::to_string(offset) + " outside the text file";
    }
    const auto start = static_cast<std::size_t>(offset);
    std::size_t pos = start;
    std::string_view lines[HeaderLines];
    for (auto& line : lines) {
        if (!LineAt(text, pos, line)) return "header cut short at " + std::to_string(offset);
    }
    const std::size_t widths[] = {8, 6, 8};
    // The size tests come first because an empty line has no character to look at.
    bool shaped = IsStatusLine(lines[0]) && lines[1].size() >= 2 && lines[1][0] == ':' &&
                  AllDigits(lines[1].substr(1)) && !lines[2].empty() && lines[2][0] == ':' &&
                  lines[2].size() <= 26 && !lines[3].empty() && lines[3][0] == ':' &&
                  lines[3].size() <= 26 && AllDigits(lines[7]) && lines[7].size() <= 20;
    for (std::size_t i = 0; i < 3; ++i) shaped = shaped && lines[4 + i].size() == widths[i];
    if (!shaped) return "no message header at " + std::to_string(offset);
    const std::uint64_t count = std::stoull(std::string(lines[7]));
    std::string_view line;
    // A count of 0 leaves a block of the eight header lines alone; a count beyond the text stops
    // at the first missing line.
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!LineAt(text, pos, line)) {
            return "block at " + std::to_string(offset) + " holds fewer than " +
                   std::to_string(count) + " lines";
        }
    }
    block.assign(text.substr(start, pos - start));
    return {};
}

bool BlockOrEndAt(std::string_view text, std::size_t offset) {
    if (offset == text.size() || (offset + 1 == text.size() && text[offset] == CtrlZ)) return true;
    std::size_t pos = offset;
    std::string_view line;
    // LineAt has moved pos to the second line, whose colon is all that is looked at there.
    return LineAt(text, pos, line) && IsStatusLine(line) && pos < text.size() && text[pos] == ':';
}

std::string CheckFolder(std::string_view text, const IndexView& index) {
    std::string block;
    for (const auto& entry : index.Entries) {
        if (auto problem = BlockAt(text, entry.Offset, block); !problem.empty()) return problem;
        if (!BlockOrEndAt(text, static_cast<std::size_t>(entry.Offset) + block.size())) {
            return "block at " + std::to_string(entry.Offset) +
                   " is not followed by a block or the end of the file";
        }
    }
    return {};
}

std::string CutForAppend(const std::string& text) {
    const std::size_t window = std::min<std::size_t>(text.size(), 128);
    std::size_t from = text.size() - window;
    // i stands one past the byte looked at, so from lands right behind the last line end. In
    // "ab\r\ncd\x1A" that is 4, the mark is found at 6 and six bytes stay.
    for (std::size_t i = text.size(); i > text.size() - window; --i) {
        if (text[i - 1] == '\r' || text[i - 1] == '\n') {
            from = i;
            break;
        }
    }
    // With a line end as the last byte, from equals the size, nothing is found and the text stays
    // whole.
    const auto z = text.find(CtrlZ, from);
    return z == std::string::npos ? text : text.substr(0, z);
}
