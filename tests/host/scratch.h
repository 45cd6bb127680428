// The scratch area that the host tests run in. The process works inside <root>/Work, beside a
// look-alike <root>/WORK, so that a path that confuses the two shows; every test makes its own
// fresh directory inside the working directory.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"

// Makes the scratch area and moves the process into it; false when that fails.
[[nodiscard]] bool EnterScratch();
// Leaves the scratch area and removes it with everything in it.
void LeaveScratch();

// The host path of the scratch area's root, which holds Work and WORK.
[[nodiscard]] const std::string& ScratchRoot();

// A fresh, empty directory inside the working directory, there before the first host call:
// its host path and its DOS path.
struct TestDir {
    std::string Host;
    std::string Dos;
    // The host and DOS paths of an entry inside it.
    [[nodiscard]] std::string HostPath(std::string_view name) const;
    [[nodiscard]] std::string DosPath(std::string_view name) const;
};
[[nodiscard]] TestDir FreshDir();

// Puts a file of these bytes and this mode, replacing one of that name.
void PutFile(const std::string& hostPath, std::string_view bytes, mode_t mode = 0644);
// Makes a Unix socket at the path: an entry that is neither file nor directory nor device.
void MakeSocket(const std::string& hostPath);
// The names in a host directory, sorted; "." and ".." left out.
[[nodiscard]] std::vector<std::string> HostNames(const std::string& hostDir);

// Runs body in a child process that is killed after the given seconds. Gives body's result
// (0 to 255), or -1 when the child did not end by itself with an exit code.
[[nodiscard]] int RunInChild(const std::function<int()>& body, unsigned seconds = 10);
// Gives up root's rights, so that permission bits hold; true when the process can no longer
// pass them by.
[[nodiscard]] bool DropRoot();
