/*
 * Works on DOS names, command tails and packed times as plain text and bits, without touching a
 * file system or keeping state. Pattern matching splits pattern and name at their first dot and
 * spreads each part into a fixed-width array, which reduces wildcards to a comparison position by
 * position. Case folding covers a to z alone, so bytes from 0x80 up pass through unchanged in any
 * locale.
 */
#include "host/dos_names.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

constexpr std::size_t NameWidth = 8;
constexpr std::size_t ExtensionWidth = 3;

bool IsLowerAscii(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsUpperAscii(char c) {
    return c >= 'A' && c <= 'Z';
}

// The cast matters where char is signed: bytes from 0x80 up would be negative there and fail the
// comparison. Dot, blank and wildcards are refused.
bool IsDosNameChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) return true;
    if (IsLowerAscii(c) || IsUpperAscii(c) || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool IsDosPart(std::string_view part, std::size_t width) {
    if (part.empty() || part.size() > width) return false;
    return std::all_of(part.begin(), part.end(), IsDosNameChar);
}

// A part of a name in the fixed-width form that DOS compares: blank-padded, "*" spread as "?".
template <std::size_t Width>
std::array<char, Width> FixedPart(std::string_view part) {
    std::array<char, Width> fixed{};
    fixed.fill(' ');
    // Characters past Width are dropped, so an overlong part compares by its beginning alone.
    for (std::size_t i = 0; i < Width && i < part.size(); ++i) {
        if (part[i] == '*') {
            for (std::size_t j = i; j < Width; ++j) fixed[j] = '?';
            break;
        }
        fixed[i] = UpperAscii(part[i]);
    }
    return fixed;
}

template <std::size_t Width>
bool PartMatches(std::string_view pattern, std::string_view name) {
    const auto want = FixedPart<Width>(pattern);
    const auto have = FixedPart<Width>(name);
    for (std::size_t i = 0; i < Width; ++i) {
        // Only the pattern's "?" is special, and it accepts padding too: "A?" matches "A", whose
        // second position is a blank.
        if (want[i] != '?' && want[i] != have[i]) return false;
    }
    return true;
}

struct NameParts {
    std::string_view Name;
    std::string_view Extension;
};

NameParts SplitName(std::string_view name) {
    const auto dot = name.find('.');
    // An empty extension pads to blanks, so the pattern "*" matches only names without an
    // extension, while "*.*" also matches "README".
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

char UpperAscii(char c) {
    return IsLowerAscii(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    // The lambda selects the char overload; the bare overloaded name would leave the template
    // argument undeduced.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return UpperAscii(c); });
    return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
}

bool IsDosName(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return IsDosPart(name, NameWidth);
    // The split is at the first dot, so "A.B.C" leaves "B.C" as the extension, and its dot is
    // refused.
    return IsDosPart(name.substr(0, dot), NameWidth) &&
           IsDosPart(name.substr(dot + 1), ExtensionWidth);
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
    const auto want = SplitName(pattern);
    const auto have = SplitName(name);
    return PartMatches<NameWidth>(want.Name, have.Name) &&
           PartMatches<ExtensionWidth>(want.Extension, have.Extension);
}

bool HasWildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

std::string JoinDosPath(const std::vector<std::string>& components) {
    std::string path;
    for (const auto& part : components) {
        if (!path.empty()) path += '\\';
        path += part;
    }
    return path;
}

std::string SpellLike(std::string_view newName, std::string_view savedName) {
    const auto fresh = SplitName(newName);
    const auto saved = SplitName(savedName);
    // "MAIL.TMP" beside "Mail.sav" becomes "Mail.tmp": the names are equal but for case, and each
    // extension letter follows the one above it.
    std::string spelled(EqualIgnoringCase(fresh.Name, saved.Name) ? saved.Name : fresh.Name);
    if (newName.find('.') == std::string_view::npos) return spelled;
    spelled += '.';
    for (std::size_t i = 0; i < fresh.Extension.size(); ++i) {
        char c = fresh.Extension[i];
        // Positions past the saved extension, or where it holds no letter, keep the new name's
        // case.
        if (i < saved.Extension.size()) {
            if (IsLowerAscii(saved.Extension[i]) && IsUpperAscii(c))
                c = static_cast<char>(c - 'A' + 'a');
            if (IsUpperAscii(saved.Extension[i])) c = UpperAscii(c);
        }
        spelled += c;
    }
    return spelled;
}

std::vector<std::string> CutCommandTail(std::string_view tail) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    for (;;) {
        while (at < tail.size() && static_cast<unsigned char>(tail[at]) <= 0x20) ++at;
        // Trailing blanks end here, so no empty argument is added; a blank tail gives an empty
        // vector.
        if (at == tail.size()) break;
        const std::size_t start = at;
        while (at < tail.size() && static_cast<unsigned char>(tail[at]) > 0x20) ++at;
        arguments.emplace_back(tail.substr(start, at - start));
    }
    return arguments;
}

DosTimeParts UnpackDosTime(std::uint32_t packed) {
    const std::uint32_t date = packed >> 16;
    const std::uint32_t clock = packed & 0xFFFFU;
    DosTimeParts parts;
    // A date word of 0x5A21 gives 45 years past 1980, month 1, day 1: 2025-01-01.
    parts.Year = static_cast<int>(1980 + (date >> 9));
    // Only 0 is raised; months 13 to 15 pass unchanged.
    parts.Month = std::max(1, static_cast<int>((date >> 5) & 0x0FU));
    parts.Day = std::max(1, static_cast<int>(date & 0x1FU));
    parts.Hour = static_cast<int>(clock >> 11);
    parts.Minute = static_cast<int>((clock >> 5) & 0x3FU);
    // Five bits count two-second steps, so odd seconds cannot occur.
    parts.Second = static_cast<int>((clock & 0x1FU) * 2);
    return parts;
}
