// The browser's host: the DOS services of host_posix.cpp over Emscripten's file systems, the
// page's memory in a browser, the disk through node under the test launcher. What a Linux kernel
// gives the POSIX host and Emscripten lacks is given here by the same rules.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/posix_kernel.h"

// Standard output (fd 1) and standard error (fd 2) reach whoever started the module as the bytes
// written, at once and undecoded: 1 when they took them (host/host_browser.js), 0 when nobody
// asked for them. Emscripten's own console would hold a partial line back, read the bytes as
// UTF-8, which a DOS program's are not, and under node hand them on only after the exit.
extern "C" int RefolderSendOutput(int fd, const char* data, std::size_t size);
// Sets a time of last change through Emscripten's file system itself: its C library's time_t has
// 32 bits, which end in 2038, and a SPEED date may lie up to 2079.
extern "C" int RefolderSetFileTime(int fd, double seconds);
// Whoever started the module says whether its standard output is a terminal; Emscripten's own
// console always says it is one.
extern "C" int RefolderOutputIsTerminal();

int KernelRenameNoReplace(const char* from, const char* to) {
    // Emscripten's rename replaces. Nothing but this module changes its file system while it
    // runs (the page's memory, or a scratch directory of the test launcher's), so a look at the
    // new name first refuses as surely as the kernel would.
    struct stat info {};
    if (lstat(to, &info) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    if (rename(from, to) != 0) return errno;
    return 0;
}

// The page's files are memory, and under node Emscripten has no call that reaches the disk:
// there is nothing to put on a disk here, and that is no failure.
int KernelSyncData(int /*fd*/) {
    return 0;
}

int KernelSyncFile(int /*fd*/) {
    return 0;
}

int KernelSyncDirectory(const char* /*directory*/) {
    return 0;
}

int KernelSetFileTime(int fd, std::int64_t seconds) {
    return RefolderSetFileTime(fd, static_cast<double>(seconds));
}

ssize_t KernelWrite(int fd, const char* data, std::size_t size) {
    if ((fd == STDOUT_FILENO || fd == STDERR_FILENO) && RefolderSendOutput(fd, data, size) != 0)
        return static_cast<ssize_t>(size);
    return write(fd, data, size);
}

bool KernelOutputIsTerminal() {
    return RefolderOutputIsTerminal() != 0;
}

// A break is the page ending the worker that runs the module, or the launcher ending node's
// process with 255: the module never sees one.
void KernelInstallBreakHandler() {}
