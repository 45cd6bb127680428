// The start of a run: banner, the one argument, the folder directory and name pattern it gives,
// and the search for the saved folders that match.
#pragma once

#include <span>
#include <string>
#include <string_view>

// Longest argument, and longest folder directory, that DOS paths allow.
inline constexpr std::size_t MaxArgumentLength = 79;
inline constexpr std::size_t MaxDirectoryLength = 67;

// The argument as a full path: drive, "\" and the directories from the root, a to z upper-cased,
// "." and ".." components taken out.
[[nodiscard]] std::string ExpandPath(std::string_view argument);

struct FolderSpecification {
    std::string FolderDirectory;  // ends in "\" or ":"
    std::string NamePattern;      // at most 8 characters
    std::string Extension;        // at most 4 characters; never used
    // A path longer than DOS allows: it is never cut into another path, it finds nothing.
    bool TooLong = false;
};

[[nodiscard]] FolderSpecification SplitFolderPath(std::string_view fullPath);

// The whole run, from the arguments after the program's name; ends the process.
[[noreturn]] void RunRefolder(std::span<const std::string_view> arguments);
