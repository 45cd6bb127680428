#include "mail/folder_paths.h"

#include <algorithm>

#include "host/today.h"

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view Extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), Lower);
    return folded;
}

const DirectoryListing& ListingOf(std::string_view directory, DirectoryNames& names) {
    const auto found = names.Listed.find(directory);
    if (found != names.Listed.end()) return found->second;
    DirectoryListing listing;
    // A directory that cannot be read has no names to offer.
    (void)HostListDirectory(directory.empty() ? "." : directory, listing.Names);
    std::sort(listing.Names.begin(), listing.Names.end());
    for (const std::string& name : listing.Names) listing.Spellings[Folded(name)].push_back(name);
    return names.Listed.emplace(std::string(directory), std::move(listing)).first->second;
}

// The names in the directory equal to name but for letter case, in byte order.
const std::vector<std::string>& SpellingsOf(std::string_view directory, std::string_view name,
                                            DirectoryNames& names) {
    static const std::vector<std::string> None;
    const DirectoryListing& listing = ListingOf(directory, names);
    const auto found = listing.Spellings.find(Folded(name));
    return found == listing.Spellings.end() ? None : found->second;
}

// The spelling a name has in its directory: its own when it is there; on a host that ignores
// letter case, where the name opens a file spelled otherwise, that file's spelling.
std::string OnDisk(std::string_view directory, std::string_view name, DirectoryNames& names) {
    const std::vector<std::string>& spellings = SpellingsOf(directory, name, names);
    if (spellings.size() != 1 || spellings.front() == name) return std::string(name);
    PathInfo info;
    const std::string given = std::string(directory) + std::string(name);
    if (HostPathInfo(given, info) != 0 || info.Kind == PathKind::Missing) return std::string(name);
    return spellings.front();
}

// The extension in the letter case of model's: ".cnf" beside ".idx", ".CNF" beside ".IDX".
std::string InCaseOf(std::string_view text, std::string_view model) {
    const bool upper = model.size() > 1 && model[1] >= 'A' && model[1] <= 'Z';
    std::string result(text);
    if (upper) {
        std::transform(result.begin(), result.end(), result.begin(), [](char c) {
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        });
    }
    return result;
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

PathRole RoleOf(std::string_view path) {
    const std::string_view extension = Extension(NamePart(path));
    if (SameIgnoringCase(extension, ".sav")) return PathRole::Olx;
    if (SameIgnoringCase(extension, ".idx")) return PathRole::SpeedIndex;
    if (SameIgnoringCase(extension, ".cnf")) return PathRole::SpeedText;
    if (SameIgnoringCase(extension, ".tmp") || SameIgnoringCase(extension, ".swp"))
        return PathRole::Leftover;
    return PathRole::Other;
}

std::string_view DirectoryPart(std::string_view path) {
    const std::size_t separator = path.find_last_of(HostPathSeparators());
    return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}

std::string_view NamePart(std::string_view path) {
    return path.substr(DirectoryPart(path).size());
}

bool FolderOf(std::string_view path, PathRole role, DirectoryNames& names, FolderPaths& folder,
              std::string& problem) {
    folder = FolderPaths{};
    folder.Given = path;
    folder.Directory = DirectoryPart(path);
    const std::string_view name = NamePart(path);
    const std::string_view extension = Extension(name);
    folder.Name = name.substr(0, name.size() - extension.size());
    // The file's own spelling on the disk, so that a name typed in another letter case on a
    // host that ignores it still names the folder once.
    const std::string own = folder.Directory + OnDisk(folder.Directory, name, names);
    if (role == PathRole::Olx) {
        folder.Format = FolderFormat::Olx;
        folder.SavedPath = own;
        return true;
    }
    folder.Format = FolderFormat::Speed;
    const std::string_view partnerExtension = role == PathRole::SpeedIndex ? ".cnf" : ".idx";
    const std::string preferred = folder.Name + InCaseOf(partnerExtension, extension);
    const std::vector<std::string>& spellings = SpellingsOf(folder.Directory, preferred, names);
    std::string partner;
    std::size_t matches = spellings.size();
    if (std::find(spellings.begin(), spellings.end(), preferred) != spellings.end()) {
        partner = preferred;
        matches = 1;
    } else if (matches == 1) {
        partner = spellings.front();
    }
    if (matches > 1) {
        problem = "more than one file beside it is named " + preferred + " in some letter case";
        return false;
    }
    // A partner that is missing is read as empty: an index with no message text is what the
    // converter makes of a saved folder without messages.
    if (matches == 0) partner = preferred;
    const std::string other = folder.Directory + partner;
    folder.IndexPath = role == PathRole::SpeedIndex ? own : other;
    folder.TextPath = role == PathRole::SpeedText ? own : other;
    return true;
}

std::vector<std::string> FolderFilesBeside(std::string_view path, DirectoryNames& names) {
    std::vector<std::string> found;
    for (const std::string& name : ListingOf(DirectoryPart(path), names).Names) {
        const PathRole role = RoleOf(name);
        if (role == PathRole::Olx || role == PathRole::SpeedIndex || role == PathRole::SpeedText)
            found.push_back(name);
    }
    return found;
}
