/*
 * Expands the run's one argument to an upper-case full DOS path, splits that into directory and
 * name pattern, and searches for the saved folders that match. Normalize relies on ExpandPath to
 * put a drive, a colon and a backslash in front. The search's first hit goes to the folder loop
 * along with the search, so the loop starts with an entry in hand.
 */
#include "frame/start_up.h"

#include <vector>

#include "frame/driver.h"
#include "host/dos_names.h"
#include "host/host.h"
#include "runtime/errors.h"
#include "runtime/numbers.h"
#include "runtime/text_file.h"

namespace {

constexpr std::size_t NamePatternLength = 8;
constexpr std::size_t ExtensionLength = 4;

std::string Normalize(std::string_view full) {
    // full is a drive, ":" and a path from the root.
    std::vector<std::string_view> kept;
    std::string_view rest = full.substr(3);
    for (;;) {
        const auto slash = rest.find('\\');
        const std::string_view component = rest.substr(0, slash);
        if (component == "..") {
            // At the root ".." has nothing to remove and is dropped. "C:\A\..\B" pushes A, pops it
            // again and gives "C:\B".
            if (!kept.empty()) kept.pop_back();
        } else if (component != ".") {
            // An empty component is kept too, so "C:\OLX\" keeps its last backslash and
            // SplitFolderPath finds no name in it.
            kept.push_back(component);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string result(full.substr(0, 2));
    for (const auto component : kept) {
        result += '\\';
        result += component;
    }
    if (result.back() == ':') result += '\\';
    return result;
}

}  // namespace

std::string ExpandPath(std::string_view argument) {
    char drive = HostCurrentDrive();
    std::string_view rest = argument;
    if (argument.size() >= 2 && argument[1] == ':') {
        drive = UpperAscii(argument[0]);
        rest.remove_prefix(2);
    }
    std::string full(1, drive);
    full += ':';
    // "d:mail" is relative to the current directory of D: with OLX there, it becomes
    // "D:\OLX\MAIL". When that directory is empty or the call fails, the path starts at the root.
    if (rest.empty() || rest.front() != '\\') {
        full += '\\';
        std::string current;
        if (HostCurrentDirectory(drive, current) == 0 && !current.empty()) {
            full += current;
            full += '\\';
        }
    }
    full += rest;
    return Normalize(UpperAscii(full));
}

FolderSpecification SplitFolderPath(std::string_view fullPath) {
    FolderSpecification folder;
    const auto split = fullPath.find_last_of("\\:");
    const std::size_t nameStart = split == std::string_view::npos ? 0 : split + 1;
    const std::string_view directory = fullPath.substr(0, nameStart);
    const std::string_view file = fullPath.substr(nameStart);
    const auto dot = file.find('.');
    // Measured before the cut in the next line, which would hide the excess.
    folder.TooLong = directory.size() > MaxDirectoryLength;
    folder.FolderDirectory = Cut(directory, MaxDirectoryLength);
    folder.NamePattern = Cut(file.substr(0, dot), NamePatternLength);
    if (dot != std::string_view::npos) folder.Extension = Cut(file.substr(dot), ExtensionLength);
    return folder;
}

void RunRefolder(std::span<const std::string_view> arguments) {
    HostInstallBreakHandler();
    TextFile& output = StandardOutput();
    WriteLine(output,
              "REFOLDER - Free DOS utility: Converts folders from OLX to SPEED 1.40 format.");
    WriteLine(output, "v1.02: September 14, 1994.");
    if (arguments.size() != 1) ReportError(UsageOnly);
    const std::string_view argument = arguments.front();
    if (!argument.empty() && (argument.front() == '-' || argument.front() == '/')) {
        ReportError(UsageOnly);
    }
    FolderSpecification folder = SplitFolderPath(ExpandPath(argument));
    // The argument is measured as typed, since ".." components can make an overlong one expand to
    // a short path.
    if (argument.size() > MaxArgumentLength) folder.TooLong = true;
    // An empty argument ends here as well: it expands to a directory with a backslash behind it.
    if (folder.NamePattern.empty()) ReportError(PathWithoutName);
    HostSearch search;
    HostEntry entry;
    if (folder.TooLong || HostFindFirst(folder.FolderDirectory + folder.NamePattern + ".sav",
                                        OrdinaryFiles, search, entry) != 0) {
        ReportError(NoFilesFound);
    }
    WriteLine(output, "");
    Write(output, "Converting folders from OLX to SPEED in directory: ");
    WriteLine(output, folder.FolderDirectory);
    RunState run;
    RunFolderLoop(run, folder.FolderDirectory, search, entry);
}
