/*
 * Carries a mail test from its files to its verdict. PutExample fills the scratch directory,
 * RunMail starts the program there through RunTested and snapshots the directory once the child
 * has ended, and ExpectMail compares the result.
 */
#include "tests/mail_e2e/mail_support.h"

#include <cstdlib>

#include "tests/support/tested_program.h"

MailRun RunMail(const Scratch& scratch, const std::vector<std::string>& arguments,
                ChildOptions options) {
    // An empty Directory gives the scratch root itself. The options were passed by value, so the
    // caller's copy keeps its relative path.
    options.Directory = (scratch.Root / options.Directory).string();
    const char* binary = std::getenv("REFOLDER_MAIL_TEST_BINARY");
    const ChildResult child =
        RunTested(binary != nullptr ? binary : REFOLDER_MAIL_BINARY, arguments, options);
    if (!child.Failure.empty()) ADD_FAILURE() << child.Failure;
    MailRun run;
    run.Output = child.Output;
    run.Errors = child.Errors;
    // Folds both endings into one number: a child killed by signal 11 gives -11.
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

void PutExample(const Scratch& scratch, const std::filesystem::path& directory) {
    const std::filesystem::path source = std::filesystem::path(REFOLDER_SOURCE_DIR) / "examples";
    std::filesystem::create_directories(scratch.Root / directory);
    for (const char* name : {"mail.sav", "converted/mail.cnf", "converted/mail.idx"}) {
        const std::filesystem::path from = source / name;
        // Keeping just the file name puts converted/mail.cnf and converted/mail.idx beside
        // mail.sav.
        ASSERT_TRUE(WriteWhole(scratch.Root / directory / from.filename(), ReadWhole(from)));
    }
}

const std::string& MailHost() {
    return ProgramUnderTest().Host;
}
