// An in-memory host for the unit tests: drives, directories and files of DOS names, held in
// memory, behind the same functions as the real host. It logs every call that can fail, and
// can make any one of them fail. Names are case-insensitive and kept upper-cased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"

// What HostExit throws: the tests catch it where the process would have ended.
struct FakeExit {
    int Code = 0;
};

// The code an injected failure gives.
inline constexpr int FakeInjectedFailure = 31;
// What RunUntilExit gives when the function returned instead of ending the process.
inline constexpr int NoExit = -1;

// An empty drive C: whose current directory is its root, no other drive, no open handle, an
// empty log and no failure planned. Handles from before the reset are no longer valid.
void FakeReset();

// Sets a drive's current directory (from its root, without a leading "\"), making the drive
// and the directories when they are missing.
void FakeSetCurrentDirectory(char drive, std::string_view directory);
// Makes a directory and those above it.
void FakeMakeDirectory(std::string_view path);
// Puts a file of these bytes, replacing one of that name; its directories are made as needed.
void FakePutFile(std::string_view path, std::string_view bytes, bool readOnly = false);
// The bytes of a file, or nothing when there is no such file.
[[nodiscard]] std::optional<std::string> FakeFileBytes(std::string_view path);
// The names of the files in a directory, in byte order.
[[nodiscard]] std::vector<std::string> FakeListFiles(std::string_view directory);
// A file's time of last change; zero when there is no such file. Every change of a file's
// bytes gives it a later time.
[[nodiscard]] HostFileTime FakeFileTime(std::string_view path);

// Makes the nth call counted since the reset (1-based) fail with FakeInjectedFailure; 0 plans
// no failure. Only calls that can fail are counted; writes to standard output are not.
void FakeFailAt(std::size_t n);
[[nodiscard]] std::size_t FakeCallCount();
// One line per counted call, such as "HostOpen C:\MAIL\MAIL.sav Read" or "HostClose
// C:\MAIL\MAIL.IDX" (a handle is shown by the name it was opened with).
[[nodiscard]] const std::vector<std::string>& FakeCalls();
// The 1-based number of the first counted call whose log line begins with prefix; 0 for none.
[[nodiscard]] std::size_t FakeCallNumber(std::string_view prefix, std::size_t occurrence = 1);
[[nodiscard]] std::size_t FakeOpenHandleCount();

// Everything written to standard output since the reset.
[[nodiscard]] const std::string& FakeOutput();

// Runs function until it returns (NoExit) or ends the process (its exit code).
template <typename Function>
int RunUntilExit(Function&& function) {
    try {
        std::forward<Function>(function)();
    } catch (const FakeExit& exit) {
        return exit.Code;
    }
    return NoExit;
}
