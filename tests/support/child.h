// Runs a program as a child process and sees how it ended.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ChildOptions {
    // Where the child runs; the test's own working directory when empty.
    std::string Directory;
    // "NAME=value" settings on top of this process's environment.
    std::vector<std::string> Environment;
    // A child that takes longer is killed.
    std::chrono::milliseconds Timeout{60'000};
    // When standard output first holds this text, SIGINT follows after InterruptDelay.
    std::string InterruptAfter;
    std::chrono::milliseconds InterruptDelay{0};
    // Standard error is captured in Errors; otherwise the child shares the test's, so that
    // what a sanitizer says shows in the test's log.
    bool CaptureErrors = true;
    // Standard output is a terminal (a pseudo-terminal, which turns each LF into CR LF) rather
    // than a pipe.
    bool OutputToTerminal = false;
};

struct ChildResult {
    std::string Output;     // standard output
    std::string Errors;     // standard error, when captured
    int ExitCode = -1;      // -1 when a signal ended it
    int Signal = 0;         // the signal that ended it, 0 when it exited
    bool TimedOut = false;  // killed because it ran too long
    long PeakRssKiB = 0;    // its largest resident set
    std::string Failure;    // why the child could not be started, empty when it was
};

// Runs program with arguments; standard input is /dev/null. A child that cannot change to its
// directory exits with 126, one that cannot run the program with 127.
[[nodiscard]] ChildResult RunChild(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const ChildOptions& options = {});
