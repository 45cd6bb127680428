// The folders that the command line names: each OLX folder and each SPEED pair once, in the
// order first named, with the files that are no folder skipped.
#pragma once

#include <string>
#include <vector>

#include "mail/folder_paths.h"

enum class ArgumentsResult { Folders, Usage };

struct FolderArguments {
    std::vector<FolderPaths> Folders;
    // Paths of folder files that cannot be taken as a folder (an ambiguous partner), with why.
    std::vector<std::string> Refused;
};

// Usage when no argument names a folder file: the message then names the folder files beside
// the first argument. Leftovers and other files are skipped with a note when some folder is
// named beside them.
[[nodiscard]] ArgumentsResult ResolveFolders(const std::vector<std::string>& paths,
                                             FolderArguments& resolved, std::string& usage);
