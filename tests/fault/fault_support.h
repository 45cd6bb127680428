// Running the built refolder in a scratch directory and looking at what it left there.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// How a child process ended.
struct ChildResult {
    int ExitCode = -1;      // -1 when a signal ended it
    int Signal = 0;         // the signal that ended it, 0 when it exited
    bool TimedOut = false;  // killed because it ran too long
    std::string Output;     // standard output
    long PeakRssKiB = 0;    // its largest resident set
};

// Runs program with arguments in directory, with extra "NAME=value" settings on top of this
// process's environment. Standard error is left alone.
[[nodiscard]] ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& directory,
                                   const std::vector<std::string>& environment, int timeoutSeconds);

// The environment that preloads the fault library into a child (behind the sanitizer runtime
// when the program is built with one).
[[nodiscard]] std::string PreloadSetting();

// A new empty directory under /tmp with a short, lower-case name, removed with its contents
// when the object goes.
struct ScratchDir {
    std::string Path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

// Every regular file of a directory (not below it), by name.
using Snapshot = std::map<std::string, std::string>;
[[nodiscard]] Snapshot TakeSnapshot(const std::string& directory);
// Makes the directory hold exactly the files of the snapshot.
void Restore(const std::string& directory, const Snapshot& files);

[[nodiscard]] std::string ReadWhole(const std::string& path);
void WriteWhole(const std::string& path, std::string_view bytes);
[[nodiscard]] bool Exists(const std::string& path);

// How refolder names a host directory: drive C:, backslashes, upper case, a final backslash.
[[nodiscard]] std::string DosDirectory(const std::string& hostDirectory);

// What refolder prints when it stops with an error code.
[[nodiscard]] std::string ErrorBlock(int code);
