#include "mailtool/folder_arguments.h"

#include <set>

#include "mailtool/printer.h"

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
        if (seen.insert(key).second) resolved.Folders.push_back(std::move(folder));
    }
    if (!anyFolderFile) {
        const std::vector<std::string> beside = FolderFilesBeside(paths.front(), names);
        usage = "'" + paths.front() + "' is no folder file (NAME.sav, NAME.idx or NAME.cnf)";
        if (beside.empty()) {
            usage += "; there is none beside it";
        } else {
            usage += "; beside it:";
            for (const std::string& name : beside) usage += " " + name;
        }
        return ArgumentsResult::Usage;
    }
    for (const std::string& path : skipped) {
        Say(path + ": skipped: " +
            (RoleOf(path) == PathRole::Leftover ? "a file a stopped conversion left behind"
                                                : "no folder file"));
    }
    return ArgumentsResult::Folders;
}
