/*
 * Starts a program in a given directory, captures its standard output and reports how it ended,
 * with helpers that prepare and compare the files around such a run. A ScratchDir path can serve
 * as RunChild's directory and PreloadSetting's string as one of its environment entries.
 * TakeSnapshot and Restore work as a pair through ReadWhole and WriteWhole, so one starting state
 * can be reused for several runs. DosDirectory and ErrorBlock build text to compare with the
 * captured output.
 */
#include "fault_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// Without an '=', find gives npos and the whole string is the name.
std::string NameOf(const std::string& setting) {
    return setting.substr(0, setting.find('='));
}

std::chrono::steady_clock::time_point Now() {
    return std::chrono::steady_clock::now();
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& directory, const std::vector<std::string>& environment,
                     int timeoutSeconds) {
    ChildResult result;
    std::vector<std::string> settings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string setting(*e);
        bool replaced = false;
        for (const auto& extra : environment)
            replaced = replaced || NameOf(extra) == NameOf(setting);
        if (!replaced) settings.push_back(setting);
    }
    // The list must be complete before the pointers below are taken, since a growing vector may
    // move its strings and leave data() pointers dangling.
    settings.insert(settings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& s : settings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec drops both pipe ends at execve, while the dup2 copy on standard output lacks
    // the flag and survives.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        // _exit skips the exit handlers and stdio buffers inherited from the parent. Codes 126 and
        // 127 reach the caller as ordinary ExitCode values.
        if (chdir(directory.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held this write end, read would never report end of file.
    close(pipeFds[1]);
    const auto deadline = Now() + std::chrono::seconds(timeoutSeconds);
    bool reading = true;
    char buffer[4096];
    while (reading && Now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // Waiting at most 100 ms lets the loop recheck the deadline even when the child stays
        // silent.
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.Output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            reading = false;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return result;
        // After the kill the loop goes on until wait4 reaps the child, so no zombie remains and
        // status is filled in. The TimedOut test keeps the signal from being sent twice.
        if (Now() >= deadline && !result.TimedOut) {
            result.TimedOut = true;
            kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Linux gives ru_maxrss in KiB, so no conversion is needed.
    result.PeakRssKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
    return result;
}

std::string PreloadSetting() {
    std::string preload = "LD_PRELOAD=";
    const std::string runtime = SANITIZER_RUNTIME;
    // The loader takes entries in order, which puts the runtime ahead of the fault library.
    if (!runtime.empty()) preload += runtime + ":";
    return preload + FAULT_LIBRARY;
}

ScratchDir::ScratchDir() {
    static std::atomic<int> counter{0};
    for (;;) {
        Path = "/tmp/refolder-fault-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        // mkdir both tests and claims the name. If process 4242 finds its name ending in 4242-1
        // taken, it tries 4242-2; any other error leaves Path empty, which callers can check.
        if (mkdir(Path.c_str(), 0755) == 0) return;
        if (errno != EEXIST) {
            Path.clear();
            return;
        }
    }
}

ScratchDir::~ScratchDir() {
    if (Path.empty()) return;
    std::error_code error;
    // The error_code overload reports failure without throwing out of the destructor.
    std::filesystem::remove_all(Path, error);
}

Snapshot TakeSnapshot(const std::string& directory) {
    Snapshot files;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return files;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        const std::string path = directory + "/" + name;
        // lstat does not follow symbolic links, so links are left out, as are subdirectories, "."
        // and "..".
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            files[name] = ReadWhole(path);
        }
    }
    closedir(dir);
    return files;
}

void Restore(const std::string& directory, const Snapshot& files) {
    std::error_code error;
    // Subdirectories are deleted too and do not come back, because a snapshot holds only regular
    // files.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::filesystem::remove_all(entry.path(), error);
    }
    for (const auto& [name, bytes] : files) WriteWhole(directory + "/" + name, bytes);
}

// An unreadable file gives an empty string, just like an empty one; Exists can tell a missing file
// apart.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWhole(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
    struct stat info {};
    // A dangling symbolic link counts as existing, since lstat looks at the link itself.
    return lstat(path.c_str(), &info) == 0;
}

std::string DosDirectory(const std::string& hostDirectory) {
    std::string name = "C:";
    for (const char c : hostDirectory) {
        // "/tmp/a-1" becomes "C:\TMP\A-1\"; only ASCII a to z change case, whatever the locale.
        name += c == '/' ? '\\' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return name + "\\";
}

std::string ErrorBlock(int code) {
    std::string message;
    switch (code) {
        case 3:
            message = "No files found.  First parameter must be a valid file specification.";
            break;
        case 4:
            message = "Invalid first line of .IDX file.";
            break;
        case 5:
            message = "The current .TMP temporary file already exists.  Rename or delete it.";
            break;
        case 6:
            message = "You cannot just specify a path, add \"*.*\" or \"\\*.*\" for all files.";
            break;
        case 7:
            message = "Error opening, closing, or renaming a file.  Original may be renamed!";
            break;
        // Other codes leave the message empty but keep the surrounding text.
        default:
            break;
    }
    return "\n\aError encountered:\n" + message +
           "\n\nUsage:  REFOLDER folders(s)_to_convert[.SAV]\n";
}
