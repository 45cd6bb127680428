// Runs the built refolder-mail in a scratch directory and sees everything it printed and left.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"

struct MailRun {
    std::string Output;
    std::string Errors;
    int ExitCode = -1;  // minus the signal's number when a signal ended the run
    bool TimedOut = false;
    long PeakRssKiB = 0;
    Files After;  // the scratch directory once the run has ended
};

// Runs refolder-mail (REFOLDER_MAIL_TEST_BINARY, under REFOLDER_TEST_LAUNCHER, when they are
// set) in the scratch directory, or in options.Directory below it.
[[nodiscard]] MailRun RunMail(const Scratch& scratch, const std::vector<std::string>& arguments,
                              ChildOptions options = {});

// Standard output, standard error and the exit code all at once.
void ExpectMail(const MailRun& run, std::string_view output, std::string_view errors, int exitCode);

// The bundled example folder and what the converter made of it, in directory below the
// scratch directory.
void PutExample(const Scratch& scratch, const std::filesystem::path& directory = {});

// The host the tested build runs on: "posix", "windows" or "wasm".
[[nodiscard]] const std::string& MailHost();
