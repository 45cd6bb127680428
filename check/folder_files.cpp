/*
 * Finds the files of one folder in a directory listing and turns what they show into findings.
 * FindFolderFiles lists the directory and sorts each matching name into the lists of a
 * FolderFiles; the other public functions work from those lists, or from one FolderFile, and ask
 * the host for nothing more than the directory's full path. The lists stay in byte order, so
 * functions that take the front of a list speak of the same spelling.
 */
#include "check/folder_files.h"

#include <algorithm>

#include "host/dos_names.h"
#include "mail/folder_paths.h"

namespace {

// The longest directory the converter searches, in its DOS form ("C:\MAIL\").
constexpr std::size_t MaxDosDirectory = 67;

// Keeps the order of the list, so two spellings come out as "INBOX.IDX, inbox.idx"; an empty list
// gives an empty string.
std::string Listed(const std::vector<FolderFile>& files) {
    std::string names;
    for (const FolderFile& file : files) {
        if (!names.empty()) names += ", ";
        names += NamePart(file.Path);
    }
    return names;
}

// Empty parts are dropped, so leading, doubled and trailing separators add nothing: where "/"
// separates, "/home//mail/" gives "home" and "mail".
std::vector<std::string> Components(std::string_view path) {
    std::vector<std::string> parts;
    const std::string_view separators = HostPathSeparators();
    std::size_t at = 0;
    while (at <= path.size()) {
        // With no separator left, find_first_of gives npos, which min turns into the path's end;
        // the last part is still cut out, and at then passes the size and ends the loop.
        const std::size_t stop = std::min(path.find_first_of(separators, at), path.size());
        if (stop > at) parts.emplace_back(path.substr(at, stop - at));
        at = stop + 1;
    }
    return parts;
}

// Skips UTF-8 continuation bytes (10xxxxxx), so a letter stored in two bytes counts once towards
// the directory limit.
std::size_t CodePoints(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

// The DOS form of a directory given as the host names it: its drive ("C:" where the host has
// none, as the converter's drive C: is the root), then each part upper-cased behind a "\".
std::string DosForm(std::string_view full) {
    std::vector<std::string> parts = Components(full);
    std::string dos = "C:";
    // A drive is taken off the list here, or the loop below would add it a second time as a
    // directory.
    if (!parts.empty() && parts.front().size() == 2 && parts.front()[1] == ':') {
        dos = UpperAscii(parts.front());
        parts.erase(parts.begin());
    }
    // Each part brings the backslash before it, and the closing one follows the loop: "/home/mail"
    // becomes "C:\HOME\MAIL\", and a bare root, having no parts, "C:\".
    for (const std::string& part : parts) dos += "\\" + UpperAscii(part);
    return dos + "\\";
}

}  // namespace

FolderFiles FindFolderFiles(std::string_view directory, std::string_view name) {
    FolderFiles files;
    files.Directory = directory;
    files.Name = name;
    std::vector<std::string> names;
    files.ListError = HostListDirectory(directory.empty() ? "." : directory, names);
    // This one sort puts each of the five lists in byte order, as entries are appended in the
    // order they are visited; upper-case ASCII letters come before lower-case ones.
    std::sort(names.begin(), names.end());
    // Spellings refers to the vectors inside files, so pushing to a kind fills the result itself.
    const struct {
        std::string_view Extension;
        std::vector<FolderFile>& Spellings;
    } kinds[] = {{".sav", files.Saved},
                 {".idx", files.Index},
                 {".cnf", files.Text},
                 {".tmp", files.Temp},
                 {".swp", files.Swap}};
    for (const std::string& entry : names) {
        for (const auto& kind : kinds) {
            if (!SameIgnoringCase(entry, std::string(name) + std::string(kind.Extension))) continue;
            FolderFile file;
            // Nothing is put between the two, so the directory must come with its separator
            // already at its end.
            file.Path = files.Directory + entry;
            (void)HostPathInfo(file.Path, file.Info);
            // The entry is kept even when its details could not be read, as its name alone matters
            // for leftovers and case twins.
            kind.Spellings.push_back(std::move(file));
        }
    }
    return files;
}

const FolderFile* ConverterFile(const std::vector<FolderFile>& spellings, std::string_view name,
                                std::string_view extension) {
    // Only the name is upper-cased: "inbox" with ".idx" looks for "INBOX.idx".
    const std::string wanted = UpperAscii(name) + std::string(extension);
    for (const FolderFile& file : spellings) {
        if (NamePart(file.Path) == wanted) return &file;
    }
    // A single spelling is taken whatever its case. With "inbox.idx" and "Inbox.idx" side by side
    // there is no telling which is opened, so the answer is nullptr.
    return spellings.size() == 1 ? &spellings.front() : nullptr;
}

AdviceNames NamesOf(const FolderFiles& files, std::string_view savedPath) {
    // A file that is not there is spelled as the converter would make it: like the saved folder.
    const std::string_view saved = !savedPath.empty()     ? NamePart(savedPath)
                                   : !files.Saved.empty() ? NamePart(files.Saved.front().Path)
                                                          : std::string_view();
    const auto spelled = [&files, saved](const std::vector<FolderFile>& spellings,
                                         std::string_view extension) {
        // A file that exists keeps its own spelling; only an absent one gets a made-up name, and
        // that follows the saved folder's case when a saved folder is known.
        if (!spellings.empty()) return std::string(NamePart(spellings.front().Path));
        const std::string fresh = files.Name + std::string(extension);
        return saved.empty() ? fresh : SpellLike(UpperAscii(fresh), saved);
    };
    AdviceNames names;
    names.Name = files.Name;
    // A saved path handed in wins over the spellings found in the directory, here as well as for
    // the model of the absent names.
    names.Saved =
        savedPath.empty() ? spelled(files.Saved, ".sav") : std::string(NamePart(savedPath));
    names.Index = spelled(files.Index, ".idx");
    names.Text = spelled(files.Text, ".cnf");
    names.Temp = spelled(files.Temp, ".tmp");
    names.Swap = spelled(files.Swap, ".swp");
    return names;
}

void NoteFolderFiles(const FolderFiles& files, std::vector<Finding>& findings) {
    const bool swap = !files.Swap.empty();
    const bool temp = !files.Temp.empty();
    const bool index = !files.Index.empty();
    const bool emptyIndex = index && files.Index.front().Info.Kind == PathKind::File &&
                            files.Index.front().Info.Size == 0;
    // The order of these branches is the rule: at most one leftover is noted, and the fuller set
    // must be tested first. With swap, temp and index all present, the next branch would fit too,
    // but would wrongly call the new index in place.
    if (swap && temp) {
        Note(findings, FindingKind::LeftoverSwap, files.Swap.front().Path,
             "left behind: " + Listed(files.Swap) + " and " + Listed(files.Temp) +
                 (index ? ", with " + Listed(files.Index) : std::string()) +
                 ": the new index was taking the old one's place; " + Listed(files.Temp) +
                 " is the complete new index");
    } else if (swap && index) {
        Note(findings, FindingKind::LeftoverSwapped, files.Swap.front().Path,
             "left behind: " + Listed(files.Swap) + " beside " + Listed(files.Index) +
                 ": the new index is in place; only the old one was still to be erased");
    } else if (temp) {
        Note(findings, FindingKind::LeftoverTemp, files.Temp.front().Path,
             "left behind: " + Listed(files.Temp) +
                 ": a message body was being staged, or the index copied; the next conversion "
                 "stops with error 5");
    } else if (emptyIndex) {
        // Reached only with neither a swap nor a temp file, since either of them beside an index
        // is caught above.
        Note(findings, FindingKind::EmptyIndex, files.Index.front().Path,
             "the index is empty (0 bytes): a new index whose count line never reached the disk; "
             "the next conversion stops with error 4");
    } else if (swap) {
        Note(findings, FindingKind::LeftoverSwapAlone, files.Swap.front().Path,
             "left behind: " + Listed(files.Swap) +
                 ", the old index, with no index beside it: no row of the recovery table fits");
    }

    for (const std::vector<FolderFile>* spellings :
         {&files.Saved, &files.Index, &files.Text, &files.Temp, &files.Swap}) {
        // Independent of the leftovers above: each of the five names can add a finding of its own.
        if (spellings->size() > 1) {
            Note(findings, FindingKind::CaseTwins, spellings->front().Path,
                 Listed(*spellings) +
                     " are one name to the converter, which does not tell letter case apart: it "
                     "reads one of them, or stops with error 7");
        }
    }

    for (const std::vector<FolderFile>* spellings : {&files.Saved, &files.Index, &files.Text}) {
        if (spellings->empty()) continue;
        const std::string_view name = NamePart(spellings->front().Path);
        if (!IsDosName(name)) {
            Note(findings, FindingKind::NotDosName, spellings->front().Path,
                 std::string(name) + " is no DOS name (8.3): the converter never sees it");
            // The files share the folder's name, so one finding is enough for all of them.
            break;
        }
    }

    std::string full;
    // The length counts from the root, so a relative directory has to be made full first; when the
    // host cannot do that, the check is skipped.
    if (HostFullPath(files.Directory.empty() ? "." : files.Directory, full) == 0) {
        const std::string dos = DosForm(full);
        const std::size_t length = CodePoints(dos);
        // The closing backslash is part of the count: 67 characters pass, 68 are noted.
        if (length > MaxDosDirectory) {
            Note(findings, FindingKind::LongDirectory,
                 files.Directory.empty() ? "." : files.Directory,
                 "the directory is " + std::to_string(length) + " characters long in DOS form (" +
                     dos + "), more than the " + std::to_string(MaxDosDirectory) +
                     " the converter searches: it finds no folder there (error 3)");
        }
    }
}

// Leaves out anything that is not a plain file. Whether the converter would write this file at all
// is for the caller to know.
void NoteReadOnly(const FolderFile& file, std::vector<Finding>& findings) {
    if (file.Info.Kind != PathKind::File || !file.Info.ReadOnly) return;
    Note(findings, FindingKind::ReadOnly, file.Path,
         std::string(NamePart(file.Path)) +
             " is read-only: the converter stops with error 7 when it comes to write it");
}
