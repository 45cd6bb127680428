/*
 * Sorts the paths of the command line into folders to work on, folder files refused with a reason,
 * and files that are no folder. A path's role decides first; a folder file then goes through
 * FolderOf, and a folder met before is dropped. When no path was a folder file, the function
 * builds a usage error from what stands beside or in the first path.
 */
#include "mailtool/folder_arguments.h"

#include <set>

#include "host/today.h"
#include "mailtool/printer.h"

namespace {

// A usage error names this many of the folder files beside the path, not thousands.
constexpr std::size_t NamesShown = 8;

}  // namespace

ArgumentsResult ResolveFolders(const std::vector<std::string>& paths, FolderArguments& resolved,
                               std::string& usage) {
    resolved = FolderArguments{};
    DirectoryNames names;
    std::set<std::string, std::less<>> seen;
    std::vector<std::string> skipped;
    bool anyFolderFile = false;
    for (const std::string& path : paths) {
        const PathRole role = RoleOf(path);
        if (role == PathRole::Leftover || role == PathRole::Other) {
            skipped.push_back(path);
            continue;
        }
        // Set before FolderOf can refuse: a refused folder file is reported with its reason, not
        // answered with a usage error.
        anyFolderFile = true;
        FolderPaths folder;
        std::string problem;
        if (!FolderOf(path, role, names, folder, problem)) {
            std::string refused = path;
            refused += ": ";
            refused += problem;
            resolved.Refused.push_back(std::move(refused));
            continue;
        }
        // A pair named by both its files is one folder.
        const std::string& key =
            folder.Format == FolderFormat::Olx ? folder.SavedPath : folder.TextPath;
        // The key refers into folder, so it has to be inserted before folder is moved away; the
        // set keeps a copy.
        if (seen.insert(key).second) resolved.Folders.push_back(std::move(folder));
    }
    if (!anyFolderFile) {
        // Needs at least one path; ParseOptions turns down a command line without a folder.
        const std::string& first = paths.front();
        // A directory's own folder files are the ones its user is after.
        PathInfo info;
        const bool directory = HostPathInfo(first, info) == 0 && info.Kind == PathKind::Directory;
        const std::string_view separators = HostPathSeparators();
        const bool closed =
            !first.empty() && separators.find(first.back()) != std::string_view::npos;
        // A directory's name gets a separator unless it ends in one, so that the search looks in
        // it and not beside it.
        const std::vector<std::string> found =
            FolderFilesBeside(directory && !closed ? first + separators.front() : first, names);
        const std::string_view where = directory ? "in it" : "beside it";
        usage = "'" + first + "' is " + (directory ? "a directory, " : "") +
                "no folder file (NAME.sav, NAME.idx or NAME.cnf)";
        if (found.empty()) {
            usage += "; there is none " + std::string(where);
        } else {
            usage += "; " + std::string(where) + ":";
            // With 11 names found, 8 are written and the text ends in "and 3 more".
            for (std::size_t i = 0; i < found.size() && i < NamesShown; ++i) {
                usage += " " + found[i];
            }
            if (found.size() > NamesShown) {
                usage += " and " + std::to_string(found.size() - NamesShown) + " more";
            }
        }
        return ArgumentsResult::Usage;
    }
    // These notes wait until now, so that a usage error comes without them.
    for (const std::string& path : skipped) {
        Say(path + ": skipped: " +
            (RoleOf(path) == PathRole::Leftover ? "a file a stopped conversion left behind"
                                                : "no folder file"));
    }
    return ArgumentsResult::Folders;
}
