/*
 * Lays out a scratch directory for an end-to-end test, starts the tested program in it and
 * compares the outcome with what was wanted. A test first puts its files in place and only then
 * changes their mode or time. RunRefolder starts the child and returns both output streams, the
 * exit code and a snapshot taken once the run is over. ExpectRun checks such a result and leaves
 * the directory to SameFiles, whose message shows the bytes around a difference.
 */
#include "tests/e2e/e2e_support.h"

#include "tests/support/tested_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Bytes made readable in a failure message: control characters and high bytes escaped.
std::string Shown(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        // Plain char may be signed, and a high byte would then give a negative index into the
        // digits. As unsigned, 0xE9 picks digits 14 and 9 and reads \xE9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (byte < 0x20 || byte >= 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        } else {
            text += c;
        }
    }
    return text;
}

// Both ranges are given with their ends, so the search stops at the shorter one. When one text
// only continues the other, the difference is at the shorter length.
std::string Difference(std::string_view want, std::string_view got) {
    const auto mismatch = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    const auto at = static_cast<std::size_t>(mismatch.first - want.begin());
    // Shows up to 40 bytes before the difference: at 100 the excerpt begins at 60, at 12 it begins
    // at 0. The start never passes the end of either text, so substr cannot throw.
    const std::size_t from = at > 40 ? at - 40 : 0;
    std::ostringstream text;
    text << want.size() << " bytes wanted, " << got.size() << " found, first difference at byte "
         << at << "\n      want ..." << Shown(want.substr(from, 100)) << "...\n      got  ..."
         << Shown(got.substr(from, 100)) << "...";
    return text.str();
}

}  // namespace

void PutFiles(const fs::path& root, const Files& files) {
    for (const auto& [name, bytes] : files) {
        const fs::path path = root / name;
        std::error_code error;
        // A name ending in "/" stands for a directory, which may stay empty; its bytes are
        // ignored.
        if (!name.empty() && name.back() == '/') {
            fs::create_directories(path, error);
            ASSERT_FALSE(error) << name;
            continue;
        }
        fs::create_directories(path.parent_path(), error);
        ASSERT_TRUE(WriteWhole(path, bytes)) << "cannot write " << path;
    }
}

void MakeReadOnly(const fs::path& file) {
    ASSERT_EQ(chmod(file.c_str(), 0444), 0) << file;
}

void PutSparseFile(const fs::path& file, std::uint64_t size) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << file;
    // Growing the file this way writes nothing, and the added range reads as zeros.
    const int result = ftruncate(fd, static_cast<off_t>(size));
    // Closed before the check, because a failed ASSERT returns at once and would leave the
    // descriptor open.
    close(fd);
    ASSERT_EQ(result, 0) << file;
}

void SetModificationTime(const fs::path& file, std::int64_t seconds, long nanoseconds) {
    timespec times[2] = {};
    // Leaves the access time as it is; only the second element, the modification time, is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = nanoseconds;
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

RunResult RunRefolder(const Scratch& scratch, const std::vector<std::string>& arguments,
                      ChildOptions options) {
    // The options are a copy, so the caller's stay unchanged. An empty Directory gives the scratch
    // root itself.
    options.Directory = (scratch.Root / options.Directory).string();
    const TestedProgram& program = ProgramUnderTest();
    const ChildResult child = RunTested(
        program.Binary.empty() ? std::string(REFOLDER_BINARY) : program.Binary, arguments, options);
    // Not fatal, since this function must return a value; the result is still filled in for the
    // checks that follow.
    if (!child.Failure.empty()) ADD_FAILURE() << child.Failure;
    RunResult result;
    result.Output = child.Output;
    result.Errors = child.Errors;
    // A run ended by signal 9 gives -9, which no ordinary exit code can equal.
    result.ExitCode = child.Signal != 0 ? -child.Signal : child.ExitCode;
    result.TimedOut = child.TimedOut;
    // Taken from the root even when the run began in a subdirectory, so files left elsewhere are
    // seen too.
    result.After = TakeSnapshot(scratch.Root);
    return result;
}

::testing::AssertionResult SameFiles(const Files& want, const Files& got) {
    std::ostringstream problems;
    for (const auto& [name, bytes] : want) {
        const auto found = got.find(name);
        if (found == got.end()) {
            problems << "\n  missing: " << name;
        } else if (found->second != bytes) {
            problems << "\n  differs: " << name << ": " << Difference(bytes, found->second);
        }
    }
    // The first pass cannot see names that only the run's side has; this one adds them.
    for (const auto& [name, bytes] : got) {
        if (want.find(name) == want.end()) {
            problems << "\n  unexpected: " << name << " (" << Shown(bytes.substr(0, 100)) << ")";
        }
    }
    if (problems.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the directory differs:" << problems.str();
}

// The checks are EXPECTs, so one failing run reports every part that is wrong. The output is
// passed with "\n" line ends and goes through ConsoleText before it is compared.
void ExpectRun(const RunResult& run, std::string_view output, int exitCode, const Files& files) {
    EXPECT_FALSE(run.TimedOut) << "the run did not end in time";
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(run.Output, ConsoleText(output));
    EXPECT_EQ(run.ExitCode, exitCode);
    EXPECT_TRUE(SameFiles(files, run.After));
}

::testing::AssertionResult SameModificationTime(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    if (stat(a.c_str(), &first) != 0) return ::testing::AssertionFailure() << "no " << a;
    if (stat(b.c_str(), &second) != 0) return ::testing::AssertionFailure() << "no " << b;
    // What a host cannot keep of a time cannot be copied either: on Windows a file written by the
    // program can carry finer nanoseconds on a Unix disk than the host can read and copy.
    if (SeenByHost(first.st_mtim.tv_sec, first.st_mtim.tv_nsec) ==
        SeenByHost(second.st_mtim.tv_sec, second.st_mtim.tv_nsec)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << a.filename() << " modified " << first.st_mtim.tv_sec << "." << first.st_mtim.tv_nsec
           << ", " << b.filename() << " " << second.st_mtim.tv_sec << "." << second.st_mtim.tv_nsec;
}
