// The rules of DOS names that every host shares: what an 8.3 name is, how a search pattern
// matches one, and how a new name takes the spelling of its folder's files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

[[nodiscard]] char UpperAscii(char c);
[[nodiscard]] std::string UpperAscii(std::string_view text);
[[nodiscard]] bool EqualIgnoringCase(std::string_view a, std::string_view b);

// 1 to 8 name characters, optionally a dot and 1 to 3 extension characters, each a letter, a
// digit, one of ! # $ % & ' ( ) - @ ^ _ ` { } ~ or a byte from 0x80 up.
[[nodiscard]] bool IsDosName(std::string_view name);

// Whether a search pattern ("*" and "?" allowed) matches an upper-case 8.3 name. Name and
// extension are matched apart, each padded with blanks to its full width, so "?" also matches
// the end of its part and "*" matches the rest of it.
[[nodiscard]] bool MatchesDosPattern(std::string_view pattern, std::string_view name);

[[nodiscard]] bool HasWildcards(std::string_view name);

// Directory names joined the DOS way, with "\" between them.
[[nodiscard]] std::string JoinDosPath(const std::vector<std::string>& components);

// The spelling for a new file of a folder: the folder's name as savedName spells it, and the
// extension in the case that savedName's extension uses at each position.
[[nodiscard]] std::string SpellLike(std::string_view newName, std::string_view savedName);

// A command tail cut into arguments as DOS cut it: at blanks, tabs and every other byte up to
// 0x20; quotes mean nothing.
[[nodiscard]] std::vector<std::string> CutCommandTail(std::string_view tail);

// The parts of a packed DOS date and time (the date in the high 16 bits). A month or day of 0
// counts as 1, so that 0 stands for 1980-01-01 00:00:00.
struct DosTimeParts {
    int Year = 1980;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};
[[nodiscard]] DosTimeParts UnpackDosTime(std::uint32_t packed);
