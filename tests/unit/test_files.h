// Small helpers for tests that work on files of the in-memory host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/text_file.h"
#include "tests/support/texts.h"

// The folder the tests convert, C:\MAIL\MAIL, and its files.
inline constexpr std::string_view MailFolder = "C:\\MAIL\\MAIL";
inline constexpr std::string_view TextName = "C:\\MAIL\\MAIL.cnf";
inline constexpr std::string_view IndexName = "C:\\MAIL\\MAIL.idx";
inline constexpr std::string_view TempName = "C:\\MAIL\\MAIL.tmp";
inline constexpr std::string_view SwapName = "C:\\MAIL\\MAIL.swp";

// An empty host and no failure recorded, as every test starts; for each row of a table.
void FreshHost();

// Puts a file of these bytes and opens it for reading; the open must succeed.
void OpenOn(TextFile& file, std::string_view name, std::string_view bytes);

// Every line up to AtEnd; stops after limit lines, so a loop that never ends shows as a failure.
[[nodiscard]] std::vector<std::string> ReadAll(TextFile& file, std::size_t limit = 1000);
