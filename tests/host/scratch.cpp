/*
 * Builds a throwaway directory tree under /tmp, works inside it and hands its numbered
 * subdirectories to tests. EnterScratch has to run before FreshDir, which creates nothing and only
 * returns the next prepared name. Those names are relative, so they hold only while the working
 * directory stays Work. The root path and the count of used directories are process-wide and
 * unlocked; a forked child changes its own copies. LeaveScratch uses the root path to decide
 * whether there is anything to remove.
 */
#include "tests/host/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

std::string& Root() {
    static std::string root;
    return root;
}

// The host reads a directory once and then follows only the program's own changes, as in a
// run, where every directory is there before the program starts. So the tests' directories
// are all made before the first host call, and handed out one by one.
constexpr int TestDirCount = 400;
int usedTestDirs = 0;

std::string TestDirName(int number) {
    return "T" + std::to_string(number);
}

// Lets the owner back into every directory, so that the scratch area can be removed whoever
// runs the tests.
void OpenUp(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        // A link to a directory is skipped: following one could change permissions outside the
        // scratch area, or recurse without end through a link to a parent.
        if (it->is_directory(error) && !it->is_symlink(error)) OpenUp(it->path());
    }
}

}  // namespace

bool EnterScratch() {
    char pattern[] = "/tmp/refolder-host-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    // Stored before the next steps can fail, so that LeaveScratch can remove a half-built area.
    Root() = pattern;
    const std::string work = Root() + "/Work";
    const std::string lookAlike = Root() + "/WORK";
    if (mkdir(work.c_str(), 0755) != 0 || mkdir(lookAlike.c_str(), 0755) != 0 ||
        chdir(work.c_str()) != 0) {
        return false;
    }
    for (int i = 1; i <= TestDirCount; ++i) {
        const std::string name = TestDirName(i);
        // mkdir's mode is cut by the umask (0755 under 077 gives 0700); chmod sets it exactly.
        if (mkdir(name.c_str(), 0755) != 0 || chmod(name.c_str(), 0755) != 0) return false;
    }
    return true;
}

void LeaveScratch() {
    if (Root().empty()) return;
    if (chdir("/") != 0) return;
    OpenUp(Root());
    std::error_code error;
    std::filesystem::remove_all(Root(), error);
}

const std::string& ScratchRoot() {
    return Root();
}

std::string TestDir::HostPath(std::string_view name) const {
    return Host + "/" + std::string(name);
}

std::string TestDir::DosPath(std::string_view name) const {
    return Dos + "\\" + std::string(name);
}

TestDir FreshDir() {
    if (usedTestDirs == TestDirCount) {
        std::fputs("the tests need more scratch directories\n", stderr);
        std::abort();
    }
    // Counting up first gives T1 to T400; the call after that aborts above, as no directory is
    // handed out twice.
    const std::string name = TestDirName(++usedTestDirs);
    return {name, name};
}

void PutFile(const std::string& hostPath, std::string_view bytes, mode_t mode) {
    if (!WriteWhole(hostPath, bytes) || chmod(hostPath.c_str(), mode) != 0) std::abort();
}

void MakeSocket(const std::string& hostPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that the closing NUL copied below still fits.
    ASSERT_LT(hostPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, hostPath.c_str(), hostPath.size() + 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

std::vector<std::string> HostNames(const std::string& hostDir) {
    std::vector<std::string> names;
    DIR* dir = opendir(hostDir.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name(entry->d_name);
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

int RunInChild(const std::function<int()>& body, unsigned seconds) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The alarm's default action ends a child that hangs.
        signal(SIGALRM, SIG_DFL);
        alarm(seconds);
        // _exit skips exit handlers and static destructors, which belong to the parent. Only the
        // low eight bits survive: a result of 256 arrives as 0.
        _exit(body() & 0xFF);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool DropRoot() {
    if (geteuid() != 0) return true;
    constexpr uid_t Nobody = 65534;
    // Groups go first: once setuid has succeeded, the process no longer has the right to change
    // them.
    return setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0 &&
           geteuid() == Nobody;
}
