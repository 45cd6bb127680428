// Runs the built refolder in a scratch directory and sees everything it left there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/texts.h"

struct RunResult {
    std::string Output;
    std::string Errors;  // standard error: the program never writes there; a sanitizer might
    int ExitCode = -1;   // minus the signal's number when a signal ended the run
    bool TimedOut = false;
    Files After;  // the scratch directory once the run has ended
};

// Writes each file, making the directories on its path.
void PutFiles(const std::filesystem::path& root, const Files& files);

// A file that nobody may write to.
void MakeReadOnly(const std::filesystem::path& file);

// A file of this size that holds no data (a hole), so even gigabytes cost nothing.
void PutSparseFile(const std::filesystem::path& file, std::uint64_t size);

void SetModificationTime(const std::filesystem::path& file, std::int64_t seconds, long nanoseconds);

// Runs the built refolder in the scratch directory, or in options.Directory below it.
[[nodiscard]] RunResult RunRefolder(const Scratch& scratch,
                                    const std::vector<std::string>& arguments,
                                    ChildOptions options = {});

// Every file the same, none missing and none more; the differences when not.
[[nodiscard]] ::testing::AssertionResult SameFiles(const Files& want, const Files& got);

// Standard output, exit code and every file left, all at once.
void ExpectRun(const RunResult& run, std::string_view output, int exitCode, const Files& files);

[[nodiscard]] ::testing::AssertionResult SameModificationTime(const std::filesystem::path& a,
                                                              const std::filesystem::path& b);
