// A whole conversion of arbitrary bytes as a saved folder, in a forked run (a run ends the
// process). An input that begins with byte 1 or 2 is first cut in two at the offset its next two
// bytes give: the first part makes the folder's ".cnf" and ".idx" (with byte 2, each then ends in
// an end-of-file Ctrl-Z, as a DOS editor left them), the second is added to them. After every
// input the index must agree with the text file, and keep what it held.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "frame/start_up.h"
#include "fuzz/fuzz_support.h"
#include "tests/fault/folder_check.h"
#include "tests/support/files.h"

namespace {

constexpr auto RunLimit = std::chrono::seconds(20);
constexpr int TimedOut = 1000;

// Runs are forked from a small helper process made before the fuzzer has grown: forking the
// fuzzer itself would copy all it holds, for every run.
struct Runner {
    int Requests = -1;
    int Results = -1;
};

// Moves size bytes through a pipe, again where a signal broke in (the fuzzer's timer does).
template <typename Call, typename Buffer>
bool Transfer(Call call, int fd, Buffer* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = call(fd, buffer, size);
        if (n == static_cast<ssize_t>(size)) return true;
        if (n >= 0 || errno != EINTR) return false;
    }
}

// In the helper: one conversion per request, its exit code (or TimedOut, or a signal's number
// plus 256) sent back.
[[noreturn]] void Serve(int requests, int results) {
    char request = 0;
    while (Transfer(read, requests, &request, 1)) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            const std::string_view argument = ConversionFolder().DosFolder;
            RunRefolder(std::span<const std::string_view>(&argument, 1));
        }
        const auto deadline = std::chrono::steady_clock::now() + RunLimit;
        int status = 0;
        int result = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                result = TimedOut;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        if (result == 0) {
            result = WIFSIGNALED(status) ? 256 + WTERMSIG(status) : WEXITSTATUS(status);
        }
        if (!Transfer(write, results, &result, sizeof result)) break;
    }
    _exit(0);
}

const Runner& TheRunner() {
    static const Runner runner = [] {
        (void)ConversionFolder();
        int requests[2];
        int results[2];
        if (pipe(requests) != 0 || pipe(results) != 0) Broken("no pipes for the runner");
        if (fork() == 0) {
            close(requests[1]);
            close(results[0]);
            Serve(requests[0], results[1]);
        }
        close(requests[0]);
        close(results[1]);
        return Runner{requests[1], results[0]};
    }();
    return runner;
}

// Converts the conversion folder in a forked run; gives its exit code.
int ConvertInChild() {
    const Runner& runner = TheRunner();
    const char request = 'c';
    int result = 0;
    if (!Transfer(write, runner.Requests, &request, 1) ||
        !Transfer(read, runner.Results, &result, sizeof result)) {
        Broken("the runner is gone");
    }
    if (result == TimedOut) Broken("a conversion did not end");
    if (result > 256) Broken("a conversion crashed: signal " + std::to_string(result - 256));
    return result;
}

constexpr char CtrlZ = '\x1A';

void ExpectConsistent(const FuzzFolder& folder, IndexView& index) {
    const std::string text = ReadWhole(folder.HostDirectory / "F.cnf");
    if (const std::string problem = ParseIndex(ReadWhole(folder.HostDirectory / "F.idx"), index);
        !problem.empty()) {
        Broken("index: " + problem);
    }
    if (index.Count != index.Entries.size()) Broken("the count line does not count the entries");
    if (const std::string problem = CheckFolder(text, index); !problem.empty()) {
        Broken("index and text file disagree: " + problem);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    (void)TheRunner();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Read in this process too, so that what the reader does guides the fuzzer.
    WalkSavedFolder(ReadingFolder(), bytes);

    const FuzzFolder& folder = ConversionFolder();
    std::string earlierText;
    std::string earlierIndex;
    if (size >= 3 && (data[0] == 1 || data[0] == 2)) {
        bytes.remove_prefix(3);
        const std::size_t split = (std::size_t{data[1]} << 8 | data[2]) % (bytes.size() + 1);
        PutOnly(folder, "F.sav", bytes.substr(0, split));
        if (ConvertInChild() != 0) Broken("the earlier conversion failed");
        IndexView index;
        ExpectConsistent(folder, index);
        earlierText = ReadWhole(folder.HostDirectory / "F.cnf");
        earlierIndex = ReadWhole(folder.HostDirectory / "F.idx");
        if (data[0] == 2) {
            if (!earlierText.empty())
                WriteWhole(folder.HostDirectory / "F.cnf", earlierText += CtrlZ);
            WriteWhole(folder.HostDirectory / "F.idx", earlierIndex += CtrlZ);
        }
        bytes.remove_prefix(split);
    } else {
        PutOnly(folder, "F.sav", "");
    }
    WriteWhole(folder.HostDirectory / "F.sav", bytes);
    if (const int code = ConvertInChild(); code != 0) {
        Broken("the conversion ended with " + std::to_string(code));
    }
    IndexView index;
    ExpectConsistent(folder, index);
    if (!earlierIndex.empty()) {
        const std::string text = ReadWhole(folder.HostDirectory / "F.cnf");
        const std::string entries = ReadWhole(folder.HostDirectory / "F.idx");
        const std::string kept = CutForAppend(earlierText);
        if (text.substr(0, kept.size()) != kept) Broken("the text file lost earlier text");
        const std::string keptEntries = CutForAppend(earlierIndex).substr(7);
        if (entries.substr(7, keptEntries.size()) != keptEntries) {
            Broken("the index lost earlier entries");
        }
    }
    return 0;
}
