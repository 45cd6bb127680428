// The POSIX host's kernel calls on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "host/posix_kernel.h"

namespace {

extern "C" void OnBreak(int /*signal*/) {
    _exit(255);
}

}  // namespace

int KernelRenameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    int code = errno;
    // A file system without the no-replace rename still refuses through a link, which never
    // replaces either.
    if (code == EINVAL || code == ENOSYS) {
        code = link(from, to) == 0 ? 0 : errno;
        if (code == 0 && unlink(from) != 0) code = errno;
    }
    return code;
}

int KernelSyncData(int fd) {
    while (fdatasync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int KernelSyncFile(int fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int KernelSyncDirectory(const char* directory) {
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int code = 0;
    while (fsync(fd) != 0) {
        if (errno == EINTR) continue;
        code = errno;
        // Some file systems cannot put a directory on the disk by itself (EOPNOTSUPP is ENOTSUP
        // on Linux).
        if (code == EINVAL || code == ENOTSUP) code = 0;
        break;
    }
    if (close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
    return code;
}

int KernelSetFileTime(int fd, std::int64_t seconds) {
    struct timespec times[2] = {};
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_sec = static_cast<time_t>(seconds);
    return futimens(fd, times) == 0 ? 0 : errno;
}

ssize_t KernelWrite(int fd, const char* data, std::size_t size) {
    return write(fd, data, size);
}

bool KernelOutputIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

void KernelInstallBreakHandler() {
    struct sigaction action {};
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    (void)sigaction(SIGINT, &action, nullptr);
    // Output to a closed pipe must not end a run in the middle of a folder.
    (void)std::signal(SIGPIPE, SIG_IGN);
}
