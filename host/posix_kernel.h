// What the POSIX host takes from below the POSIX file interface, where a Linux kernel and the
// browser's Emscripten file systems part ways: a rename that never replaces, putting files on the
// disk, standard output and standard error, and the keyboard break. host_posix.cpp holds the DOS
// services over POSIX calls; each host that builds on it gives these its own way.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>

// Renames from to to, refusing atomically when to exists: 0, or an errno code.
[[nodiscard]] int KernelRenameNoReplace(const char* from, const char* to);

// Put a file's data, the file with its date, or a directory's entries on the disk: 0, or an
// errno code. A file system that cannot do it for a directory is no failure.
[[nodiscard]] int KernelSyncData(int fd);
[[nodiscard]] int KernelSyncFile(int fd);
[[nodiscard]] int KernelSyncDirectory(const char* directory);

// Gives an open file a time of last change, seconds since 1970-01-01 00:00 UTC: 0, or an errno
// code.
[[nodiscard]] int KernelSetFileTime(int fd, std::int64_t seconds);

// As write(2): standard output and standard error go where this host's console is.
[[nodiscard]] ssize_t KernelWrite(int fd, const char* data, std::size_t size);

// True when standard output is a terminal, where a person reads it.
[[nodiscard]] bool KernelOutputIsTerminal();

// A keyboard break ends the process at once with exit code 255.
void KernelInstallBreakHandler();
