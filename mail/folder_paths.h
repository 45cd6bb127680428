// Which files make a folder: an OLX folder is its ".sav" file; a SPEED folder is the pair of its
// ".idx" and ".cnf" files, found beside each other whatever their letter case.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mail/message.h"

enum class PathRole { Olx, SpeedIndex, SpeedText, Leftover, Other };

// By the extension, in any letter case: ".sav", ".idx", ".cnf", or a converter's ".tmp" or
// ".swp" left behind.
[[nodiscard]] PathRole RoleOf(std::string_view path);

struct FolderPaths {
    FolderFormat Format = FolderFormat::Olx;
    // The path as it was given, to name the folder by.
    std::string Given;
    // The directory part of the path given, with its separator ("" for the working directory).
    std::string Directory;
    // The folder's name as its files spell it, without the extension.
    std::string Name;
    // OLX: the ".sav" file. SPEED: the index and the message text, each where it is, or where
    // it would be when it is missing.
    std::string SavedPath;
    std::string IndexPath;
    std::string TextPath;
};

// The names of one directory in byte order, and their spellings by the name in lower case.
struct DirectoryListing {
    std::vector<std::string> Names;
    std::unordered_map<std::string, std::vector<std::string>> Spellings;
};

// The names of each directory, listed once however many paths ask about it.
struct DirectoryNames {
    std::map<std::string, DirectoryListing, std::less<>> Listed;
};

// The folder that a path of role Olx, SpeedIndex or SpeedText belongs to. A SPEED file's partner
// is the name beside it with the other extension: the spelling with the same letter case as the
// path's own extension, else the only one in any case; a missing partner is named as it would
// be spelled. Gives false with the reason when the partner is ambiguous.
[[nodiscard]] bool FolderOf(std::string_view path, PathRole role, DirectoryNames& names,
                            FolderPaths& folder, std::string& problem);

// The directory part of a path, with its separator, and the rest.
[[nodiscard]] std::string_view DirectoryPart(std::string_view path);
[[nodiscard]] std::string_view NamePart(std::string_view path);

// The folder files in the directory of path: "mail.sav", "mail.idx" ..., in byte order.
[[nodiscard]] std::vector<std::string> FolderFilesBeside(std::string_view path,
                                                         DirectoryNames& names);

// True when the two texts are equal but for the letter case of A-Z.
[[nodiscard]] bool SameIgnoringCase(std::string_view a, std::string_view b);
