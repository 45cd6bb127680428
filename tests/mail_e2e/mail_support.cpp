#include "tests/mail_e2e/mail_support.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/tested_program.h"

MailRun RunMail(const Scratch& scratch, const std::vector<std::string>& arguments,
                ChildOptions options) {
    options.Directory = (scratch.Root / options.Directory).string();
    const TestedProgram& program = ProgramUnderTest();
    const char* binary = std::getenv("REFOLDER_MAIL_TEST_BINARY");
    std::string command = binary != nullptr ? binary : REFOLDER_MAIL_BINARY;
    std::vector<std::string> words = program.Launcher;
    if (!words.empty()) {
        std::swap(command, words.front());
        std::rotate(words.begin(), words.begin() + 1, words.end());
    }
    words.insert(words.end(), arguments.begin(), arguments.end());
    const ChildResult child = RunChild(command, words, options);
    if (!child.Failure.empty()) ADD_FAILURE() << child.Failure;
    MailRun run;
    run.Output = child.Output;
    run.Errors = child.Errors;
    run.ExitCode = child.Signal != 0 ? -child.Signal : child.ExitCode;
    run.TimedOut = child.TimedOut;
    run.PeakRssKiB = child.PeakRssKiB;
    run.After = TakeSnapshot(scratch.Root);
    return run;
}

void ExpectMail(const MailRun& run, std::string_view output, std::string_view errors,
                int exitCode) {
    EXPECT_EQ(run.Output, output);
    EXPECT_EQ(run.Errors, errors);
    EXPECT_EQ(run.ExitCode, exitCode);
    EXPECT_FALSE(run.TimedOut);
}

const std::string& MailHost() {
    return ProgramUnderTest().Host;
}
