// Which build of refolder a suite runs, and how that build's host shows what the suite expects.
// The end-to-end suite is one for every host: the native binary by default, another build
// (under Wine, under node) when the environment names it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child.h"

struct TestedProgram {
    // The command in front of the program: empty for a native binary, {"wine"} or
    // {"node", "launcher.js"} for another host's build.
    std::vector<std::string> Launcher;
    // Empty: the suite's own build of the native binary.
    std::string Binary;
    // The drive under which a host directory shows: C: on POSIX, where Wine maps "/" otherwise.
    char Drive = 'C';
    // The console's line ends: LF on POSIX, CR LF on Windows.
    bool CrlfConsole = false;
    // "posix", "windows" or "wasm".
    std::string Host = "posix";
    // The finest step of a file's time of last change that the host shows and sets, in
    // nanoseconds: 100 on Windows; Emscripten's file systems show whole seconds.
    std::int64_t FileTimeGrain = 1;
};

// The program under test: REFOLDER_TEST_BINARY names another build than the suite's own;
// REFOLDER_TEST_LAUNCHER (words split at blanks), REFOLDER_TEST_DRIVE,
// REFOLDER_TEST_CONSOLE=crlf and REFOLDER_TEST_HOST describe a build for another host.
[[nodiscard]] const TestedProgram& ProgramUnderTest();

// Runs a build of a program, under the tested host's launcher when there is one, in
// options.Directory: the build's own command is binary.
[[nodiscard]] ChildResult RunTested(std::string binary, const std::vector<std::string>& arguments,
                                    const ChildOptions& options);

// True when the program runs on the POSIX host itself, where the cases that only a POSIX kernel
// can have (names that differ only in case, "\" or ":" in a name, FIFOs) can be made.
[[nodiscard]] bool OnPosixHost();

// A file time in nanoseconds within its second as the tested host keeps it: cut to its grain.
[[nodiscard]] std::int64_t AtFileTimeGrain(std::int64_t nanoseconds);

// A file's time on the disk (seconds, nanoseconds) as the tested host reads it, in nanoseconds
// since 1970: cut to its grain; under node, Emscripten's view of it is node's, which rounds to
// the millisecond first (a time 0.9997 s into its second reads as the next second).
[[nodiscard]] std::int64_t SeenByHost(std::int64_t seconds, std::int64_t nanoseconds);

// What the program prints for text written with LF line ends, on the tested host's console.
[[nodiscard]] std::string ConsoleText(std::string_view text);
