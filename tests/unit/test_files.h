// Small helpers for tests that work on files of the in-memory host.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "frame/text_file.h"

// An empty host and no failure recorded, as every test starts; for each row of a table.
void FreshHost();

// Each line followed by CR LF.
[[nodiscard]] std::string Crlf(std::initializer_list<std::string_view> lines);

// Puts a file of these bytes and opens it for reading; the open must succeed.
void OpenOn(TextFile& file, std::string_view name, std::string_view bytes);

// Every line up to AtEnd; stops after limit lines, so a loop that never ends shows as a failure.
[[nodiscard]] std::vector<std::string> ReadAll(TextFile& file, std::size_t limit = 1000);
