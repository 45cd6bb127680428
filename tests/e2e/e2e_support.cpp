#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Files larger than this are described, not held: sparse files of gigabytes stay cheap.
constexpr std::uintmax_t LargeFile = std::uintmax_t{64} << 20;
constexpr std::size_t LargeFileEdge = 4096;

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string ReadAt(int fd, off_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    const ssize_t got = pread(fd, bytes.data(), count, offset);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

std::string DescribeLarge(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0) close(fd);
        return "[unreadable large file]";
    }
    std::ostringstream text;
    text << "[large file of " << info.st_size << " bytes, modified " << info.st_mtim.tv_sec << "."
         << info.st_mtim.tv_nsec << ", begins " << ReadAt(fd, 0, LargeFileEdge) << ", ends "
         << ReadAt(fd, info.st_size - static_cast<off_t>(LargeFileEdge), LargeFileEdge) << "]";
    close(fd);
    return text.str();
}

void Snap(const fs::path& root, const fs::path& directory, Files& files) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(directory)) entries.push_back(entry.path());
    for (const auto& path : entries) {
        const std::string name = path.lexically_relative(root).generic_string();
        const auto status = fs::symlink_status(path);
        if (fs::is_directory(status)) {
            files[name + "/"] = "";
            Snap(root, path, files);
        } else if (fs::is_regular_file(status)) {
            files[name] = fs::file_size(path) > LargeFile ? DescribeLarge(path) : ReadWhole(path);
        } else {
            files[name] = "[not a regular file]";
        }
    }
}

// Bytes made readable in a failure message: control characters and high bytes escaped.
std::string Shown(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (byte < 0x20 || byte >= 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        } else {
            text += c;
        }
    }
    return text;
}

std::string Difference(std::string_view want, std::string_view got) {
    const auto mismatch = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    const auto at = static_cast<std::size_t>(mismatch.first - want.begin());
    const std::size_t from = at > 40 ? at - 40 : 0;
    std::ostringstream text;
    text << want.size() << " bytes wanted, " << got.size() << " found, first difference at byte "
         << at << "\n      want ..." << Shown(want.substr(from, 100)) << "...\n      got  ..."
         << Shown(got.substr(from, 100)) << "...";
    return text.str();
}

}  // namespace

Scratch::Scratch() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    // An 8.3 name, so the scratch directory is an ordinary DOS directory to the program.
    std::string pattern = (base / "rfXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch directory: " << std::strerror(errno);
        return;
    }
    // The program sees the working directory with every link resolved.
    Root = fs::canonical(pattern, error);
    if (error) Root = pattern;
}

Scratch::~Scratch() {
    if (Root.empty()) return;
    std::error_code error;
    fs::remove_all(Root, error);
}

void PutFiles(const fs::path& root, const Files& files) {
    for (const auto& [name, bytes] : files) {
        const fs::path path = root / name;
        std::error_code error;
        if (!name.empty() && name.back() == '/') {
            fs::create_directories(path, error);
            ASSERT_FALSE(error) << name;
            continue;
        }
        fs::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        ASSERT_TRUE(out.good()) << "cannot write " << path;
    }
}

void MakeReadOnly(const fs::path& file) {
    ASSERT_EQ(chmod(file.c_str(), 0444), 0) << file;
}

void PutSparseFile(const fs::path& file, std::uint64_t size) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << file;
    const int result = ftruncate(fd, static_cast<off_t>(size));
    close(fd);
    ASSERT_EQ(result, 0) << file;
}

void SetModificationTime(const fs::path& file, std::int64_t seconds, long nanoseconds) {
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = nanoseconds;
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

Files TakeSnapshot(const fs::path& root) {
    Files files;
    Snap(root, root, files);
    return files;
}

RunResult RunRefolder(const Scratch& scratch, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
    RunResult result;
    const std::string binary = REFOLDER_BINARY;
    const std::string directory = (scratch.Root / options.Subdirectory).string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int output[2];
    int errors[2];
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only what is safe between fork and exec.
        signal(SIGINT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        if (chdir(directory.c_str()) != 0) _exit(126);
        dup2(output[1], STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(output[1]);
    close(errors[1]);
    if (child < 0) {
        close(output[0]);
        close(errors[0]);
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + options.Timeout;
    Clock::time_point interruptAt = Clock::time_point::max();
    bool interrupted = options.InterruptAfter.empty();
    pollfd streams[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
    std::string* texts[2] = {&result.Output, &result.Errors};
    int openStreams = 2;
    while (openStreams > 0) {
        const auto now = Clock::now();
        if (now >= deadline) {
            result.TimedOut = true;
            break;
        }
        if (now >= interruptAt) {
            kill(child, SIGINT);
            interruptAt = Clock::time_point::max();
        }
        const auto until = std::min(deadline, interruptAt);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        const int ready =
            poll(streams, 2, static_cast<int>(std::clamp<long long>(wait.count() + 1, 1, 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char chunk[65536];
            const ssize_t got = read(streams[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                texts[i]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(streams[i].fd);
                streams[i].fd = -1;
                --openStreams;
            }
        }
        if (!interrupted && result.Output.find(options.InterruptAfter) != std::string::npos) {
            interrupted = true;
            interruptAt = Clock::now() + options.InterruptDelay;
        }
    }
    for (const auto& stream : streams) {
        if (stream.fd >= 0) close(stream.fd);
    }
    if (result.TimedOut) kill(child, SIGKILL);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, result.TimedOut ? 0 : WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) break;
        if (Clock::now() >= deadline && !result.TimedOut) {
            result.TimedOut = true;
            kill(child, SIGKILL);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.ExitCode = -WTERMSIG(status);
    result.After = TakeSnapshot(scratch.Root);
    return result;
}

std::string DosDirectory(const fs::path& hostDirectory) {
    std::string dos = "C:";
    for (const auto& part : fs::path(hostDirectory).relative_path()) {
        if (part.empty()) continue;  // behind a trailing "/"
        dos += '\\';
        for (const char c : part.string()) {
            dos += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return dos + "\\";
}

std::string Banner() {
    return "REFOLDER - Free DOS utility: Converts folders from OLX to SPEED 1.40 format.\n"
           "v1.02: September 14, 1994.\n";
}

std::string StartOfRun(std::string_view dosDirectory) {
    return Banner() +
           "\nConverting folders from OLX to SPEED in directory: " + std::string(dosDirectory) +
           "\n";
}

std::string ErrorBlock(int code) {
    std::string_view message;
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
            message = R"(You cannot just specify a path, add "*.*" or "\*.*" for all files.)";
            break;
        case 7:
            message = "Error opening, closing, or renaming a file.  Original may be renamed!";
            break;
        case 8:
            message = "The folder is full.  It can hold no more than 65535 messages.";
            break;
        default:
            break;
    }
    const std::string usage = "Usage:  REFOLDER folders(s)_to_convert[.SAV]\n";
    if (code == 0) return "\n" + usage;
    return "\n\aError encountered:\n" + std::string(message) + "\n\n" + usage;
}

::testing::AssertionResult SameFiles(const Files& want, const Files& got) {
    std::ostringstream problems;
    for (const auto& [name, bytes] : want) {
        const auto found = got.find(name);
        if (found == got.end()) {
            problems << "\n  missing: " << name;
        } else if (found->second != bytes) {
            problems << "\n  differs: " << name << ": " << Difference(bytes, found->second);
        }
    }
    for (const auto& [name, bytes] : got) {
        if (want.find(name) == want.end()) {
            problems << "\n  unexpected: " << name << " (" << Shown(bytes.substr(0, 100)) << ")";
        }
    }
    if (problems.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the directory differs:" << problems.str();
}

void ExpectRun(const RunResult& run, std::string_view output, int exitCode, const Files& files) {
    EXPECT_FALSE(run.TimedOut) << "the run did not end in time";
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(run.Output, output);
    EXPECT_EQ(run.ExitCode, exitCode);
    EXPECT_TRUE(SameFiles(files, run.After));
}

::testing::AssertionResult SameModificationTime(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    if (stat(a.c_str(), &first) != 0) return ::testing::AssertionFailure() << "no " << a;
    if (stat(b.c_str(), &second) != 0) return ::testing::AssertionFailure() << "no " << b;
    if (first.st_mtim.tv_sec == second.st_mtim.tv_sec &&
        first.st_mtim.tv_nsec == second.st_mtim.tv_nsec) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << a.filename() << " modified " << first.st_mtim.tv_sec << "." << first.st_mtim.tv_nsec
           << ", " << b.filename() << " " << second.st_mtim.tv_sec << "." << second.st_mtim.tv_nsec;
}
