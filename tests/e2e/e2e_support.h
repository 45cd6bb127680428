// Runs the built refolder in a scratch directory and sees everything it left there.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Every entry under a directory: a file's relative path gives its bytes, a directory's path
// ends in "/" and gives nothing. A file too large to hold gives a description of its size,
// modification time, first and last bytes instead.
using Files = std::map<std::string, std::string>;

// A fresh directory under the system's temporary directory, removed again with everything in it.
struct Scratch {
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::filesystem::path Root;
};

struct RunOptions {
    // Run inside this subdirectory of the scratch directory.
    std::string Subdirectory;
    // A run that takes longer is killed and fails the test.
    std::chrono::milliseconds Timeout{60'000};
    // When standard output first holds this text, SIGINT follows after InterruptDelay.
    std::string InterruptAfter;
    std::chrono::milliseconds InterruptDelay{0};
};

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

[[nodiscard]] Files TakeSnapshot(const std::filesystem::path& root);

[[nodiscard]] RunResult RunRefolder(const Scratch& scratch,
                                    const std::vector<std::string>& arguments,
                                    const RunOptions& options = {});

// The DOS spelling of a host directory as the program shows it: C:, upper case, "\" between.
[[nodiscard]] std::string DosDirectory(const std::filesystem::path& hostDirectory);

// The first lines of every run.
[[nodiscard]] std::string Banner();
// The banner, an empty line and the directory line for the folder directory dosDirectory.
[[nodiscard]] std::string StartOfRun(std::string_view dosDirectory);
// The error block for a message; code 0 gives the usage alone.
[[nodiscard]] std::string ErrorBlock(int code);

// Every file the same, none missing and none more; the differences when not.
[[nodiscard]] ::testing::AssertionResult SameFiles(const Files& want, const Files& got);

// Standard output, exit code and every file left, all at once.
void ExpectRun(const RunResult& run, std::string_view output, int exitCode, const Files& files);

[[nodiscard]] ::testing::AssertionResult SameModificationTime(const std::filesystem::path& a,
                                                              const std::filesystem::path& b);
