// Building the texts that tests write and expect: DOS lines, padded fields, and what the
// program prints.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

// Each line followed by CR LF.
[[nodiscard]] std::string Crlf(std::initializer_list<std::string_view> lines);

// text made exactly width characters long: blank-filled, or cut.
[[nodiscard]] std::string Padded(std::string_view text, std::size_t width);

// The DOS spelling of a host directory as the program shows it: its drive, upper case, "\" between
// and at the end.
[[nodiscard]] std::string DosDirectory(const std::filesystem::path& hostDirectory);

// The first lines of every run.
[[nodiscard]] std::string Banner();
// The banner, an empty line and the directory line for the folder directory dosDirectory.
[[nodiscard]] std::string StartOfRun(std::string_view dosDirectory);
// The error block for a stop with this code; code 0 gives the usage alone.
[[nodiscard]] std::string ErrorBlock(int code);
