// A folder's files in its directory as the converter finds them: every spelling of each of its
// names, the leftovers of a stopped run, and what would keep the converter from its files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/findings.h"
#include "host/today.h"

struct FolderFile {
    // The path, as the folder's directory was given and the name is spelled in it.
    std::string Path;
    PathInfo Info;
};

struct FolderFiles {
    // The directory as given, with its separator ("" for the working directory).
    std::string Directory;
    // The folder's name, without an extension.
    std::string Name;
    // Every spelling present of each of its files, in byte order.
    std::vector<FolderFile> Saved;
    std::vector<FolderFile> Index;
    std::vector<FolderFile> Text;
    std::vector<FolderFile> Temp;
    std::vector<FolderFile> Swap;
    // The directory could not be listed: why.
    int ListError = 0;
};

// Lists the directory once and finds the folder's files in it, in any letter case.
[[nodiscard]] FolderFiles FindFolderFiles(std::string_view directory, std::string_view name);

// The file the converter opens for a folder of that name: the spelling with the name in upper case
// and the extension as given (".idx") when there is one, otherwise the only spelling there is;
// nullptr when none is there or no spelling is the one it opens.
[[nodiscard]] const FolderFile* ConverterFile(const std::vector<FolderFile>& spellings,
                                              std::string_view name, std::string_view extension);

// The names the advice speaks of: each file as it is spelled, or as the converter would spell it.
[[nodiscard]] AdviceNames NamesOf(const FolderFiles& files, std::string_view savedPath);

// Leftovers of a stopped run, by the first row of the recovery table that fits the set of them;
// several spellings of one name; the converter's limits on names and on the directory's length.
void NoteFolderFiles(const FolderFiles& files, std::vector<Finding>& findings);

// A read-only file the converter would have to write.
void NoteReadOnly(const FolderFile& file, std::vector<Finding>& findings);
