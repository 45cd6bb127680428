/*
 * Reads from the environment which build is tested and on what host, and adapts runs and expected
 * values to it. ProgramUnderTest holds the description that the other functions consult: RunTested
 * puts the launcher in front of the command, and the rest convert times and line ends.
 */
#include "tests/support/tested_program.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

const TestedProgram& ProgramUnderTest() {
    // Built on the first call and kept, so later changes to the environment have no effect.
    static const TestedProgram program = [] {
        TestedProgram tested;
        tested.Binary = Setting("REFOLDER_TEST_BINARY");
        const std::string launcherSetting = Setting("REFOLDER_TEST_LAUNCHER");
        std::string_view launcher = launcherSetting;
        while (!launcher.empty()) {
            const auto blank = launcher.find(' ');
            // A blank at the front means a doubled or leading one, and gives no empty word.
            if (blank != 0) tested.Launcher.emplace_back(launcher.substr(0, blank));
            if (blank == std::string_view::npos) break;
            launcher.remove_prefix(blank + 1);
        }
        if (const std::string drive = Setting("REFOLDER_TEST_DRIVE"); !drive.empty()) {
            tested.Drive = drive.front();
        }
        tested.CrlfConsole = Setting("REFOLDER_TEST_CONSOLE") == "crlf";
        if (const std::string host = Setting("REFOLDER_TEST_HOST"); !host.empty()) {
            tested.Host = host;
        }
        if (tested.Host == "windows") tested.FileTimeGrain = 100;
        if (tested.Host == "wasm") tested.FileTimeGrain = 1'000'000'000;
        return tested;
    }();
    return program;
}

ChildResult RunTested(std::string binary, const std::vector<std::string>& arguments,
                      const ChildOptions& options) {
    std::vector<std::string> words = ProgramUnderTest().Launcher;
    if (!words.empty()) {
        // The launcher's first word becomes the program and the binary moves behind its other
        // words. With {"node", "launcher.js"} the swap leaves {binary, "launcher.js"}, and the
        // rotation makes that {"launcher.js", binary}.
        std::swap(binary, words.front());
        std::rotate(words.begin(), words.begin() + 1, words.end());
    }
    words.insert(words.end(), arguments.begin(), arguments.end());
    return RunChild(binary, words, options);
}

bool OnPosixHost() {
    return ProgramUnderTest().Host == "posix";
}

std::int64_t AtFileTimeGrain(std::int64_t nanoseconds) {
    // With a grain of 100, 123456789 becomes 123456700.
    return nanoseconds - nanoseconds % ProgramUnderTest().FileTimeGrain;
}

std::int64_t SeenByHost(std::int64_t seconds, std::int64_t nanoseconds) {
    constexpr std::int64_t Second = 1'000'000'000;
    constexpr std::int64_t Millisecond = 1'000'000;
    if (ProgramUnderTest().Host == "wasm") {
        // Adding half a millisecond before dividing rounds to the nearest one. 5 s and 999,700,000
        // ns give 6000 ms and so 6 s, while 999,400,000 ns give 5999 ms and stay at 5 s.
        const std::int64_t milliseconds =
            (seconds * Second + nanoseconds + Millisecond / 2) / Millisecond;
        return milliseconds / 1000 * Second;
    }
    return seconds * Second + AtFileTimeGrain(nanoseconds);
}

std::string ConsoleText(std::string_view text) {
    if (!ProgramUnderTest().CrlfConsole) return std::string(text);
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}
