/*
 * Starts a program with fork and execve, collects its output through pipes or a pseudo-terminal,
 * and reaps it. The arguments and environment are laid out before the fork, so that the child has
 * little left to do. The parent then polls the streams until they end or the deadline passes,
 * sending SIGINT on the way if asked, and finally waits for the exit status under the same
 * deadline.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A setting without "=" counts as a name as a whole, since substr then runs to the end.
std::string NameOf(const std::string& setting) {
    return setting.substr(0, setting.find('='));
}

// This process's environment with the extra settings in place of any of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> settings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string setting(*e);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
            return NameOf(x) == NameOf(setting);
        });
        if (!replaced) settings.push_back(setting);
    }
    settings.insert(settings.end(), extra.begin(), extra.end());
    return settings;
}

// Builds the null-terminated array that execve takes. The pointers lead into the strings, so texts
// must stay alive and unchanged while the array is in use.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const ChildOptions& options) {
    ChildResult result;
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> settings = Environment(options.Environment);
    const std::vector<char*> argv = Pointers(argumentTexts);
    const std::vector<char*> envp = Pointers(settings);

    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    std::string terminal;
    if (options.OutputToTerminal) {
        // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
        output[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        const char* name = output[0] >= 0 && grantpt(output[0]) == 0 && unlockpt(output[0]) == 0
                               ? ptsname(output[0])
                               : nullptr;
        // Copied at once, because ptsname may return a static buffer.
        if (name != nullptr) terminal = name;
        output[1] = terminal.empty() ? -1 : open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (output[1] < 0) {
            if (output[0] >= 0) close(output[0]);
            result.Failure = std::string("pseudo-terminal: ") + std::strerror(errno);
            return result;
        }
    }
    // With O_CLOEXEC the pipe's own descriptors close at exec. The copies that dup2 makes lack the
    // flag and stay open as the child's standard streams.
    if ((!options.OutputToTerminal && pipe2(output, O_CLOEXEC) != 0) ||
        (options.CaptureErrors && pipe2(errors, O_CLOEXEC) != 0)) {
        result.Failure = std::string("pipe: ") + std::strerror(errno);
        for (const int fd : {output[0], output[1]}) {
            if (fd >= 0) close(fd);
        }
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only what is safe between fork and exec.
        signal(SIGINT, SIG_DFL);
        // An ignored signal stays ignored across exec, so the defaults are restored first.
        signal(SIGPIPE, SIG_DFL);
        // The directory changes before execve, so a relative program path is looked up from the
        // new directory.
        if (!options.Directory.empty() && chdir(options.Directory.c_str()) != 0) _exit(126);
        dup2(output[1], STDOUT_FILENO);
        if (errors[1] >= 0) dup2(errors[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent must give up its writing ends, or the reads below would not see the end when the
    // child closes its own.
    close(output[1]);
    if (errors[1] >= 0) close(errors[1]);
    if (child < 0) {
        close(output[0]);
        if (errors[0] >= 0) close(errors[0]);
        result.Failure = std::string("fork: ") + std::strerror(errno);
        return result;
    }

    const auto deadline = Clock::now() + options.Timeout;
    // The farthest time point stands for no interrupt being due.
    Clock::time_point interruptAt = Clock::time_point::max();
    // Without a text there is nothing to wait for. The flag must start true, since searching for
    // an empty string would succeed at once.
    bool interrupted = options.InterruptAfter.empty();
    // An uncaptured standard error leaves -1 here, which poll passes over.
    pollfd streams[2] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
    std::string* texts[2] = {&result.Output, &result.Errors};
    int openStreams = errors[0] >= 0 ? 2 : 1;
    while (openStreams > 0) {
        const auto now = Clock::now();
        if (now >= deadline) {
            result.TimedOut = true;
            break;
        }
        if (now >= interruptAt) {
            kill(child, SIGINT);
            // Put back so that SIGINT is sent once.
            interruptAt = Clock::time_point::max();
        }
        const auto until = std::min(deadline, interruptAt);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // The cast cuts fractions, so one millisecond is added: 0.4 ms becomes 1 rather than a
        // busy loop of zero waits. The upper bound makes 2500 ms a wait of 1000, after which the
        // loop looks at the clock again.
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
                // The end: a pseudo-terminal whose other side is closed gives EIO, not 0.
                close(streams[i].fd);
                streams[i].fd = -1;
                --openStreams;
            }
        }
        // Searches the whole output so far, not the last chunk, so a text split between two reads
        // is still found.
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
    rusage usage{};
    // A child can close its streams and run on, so the deadline is still watched here. While there
    // is time, WNOHANG polls; once the child has been killed, the wait blocks until it is reaped.
    for (;;) {
        const pid_t done = wait4(child, &status, result.TimedOut ? 0 : WNOHANG, &usage);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            result.Failure = std::string("wait: ") + std::strerror(errno);
            return result;
        }
        if (Clock::now() >= deadline && !result.TimedOut) {
            result.TimedOut = true;
            kill(child, SIGKILL);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // wait4 is used because it also reports the child's resource usage.
    result.PeakRssKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
    return result;
}
