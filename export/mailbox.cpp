/*
 * Writes a folder's messages as an mbox, a Maildir or a directory of .eml files. OpenMailbox comes
 * first, then for each message StartMessage, the text put to box.Out and EndMessage, and
 * CloseMailbox last; AbandonMailbox is for after a failure. Files are written under a passing name
 * and renamed once flushed: the mbox at the close, the others at each EndMessage. The first
 * failure stays in box.Error, and later starts, ends and closes do nothing but return it.
 */
#include "export/mailbox.h"

namespace {

constexpr std::string_view PartSuffix = ".part";

// False also when the path cannot be queried, so that MakeDirectory then reports PathExists.
bool IsDirectory(std::string_view path) {
    PathInfo info;
    return HostPathInfo(path, info) == 0 && info.Kind == PathKind::Directory;
}

// Records the first failure only, but returns the code it was given. A 0 passes through, so a
// result can be handed over unchecked.
int Fail(Mailbox& box, std::string_view path, int code) {
    if (box.Error == 0 && code != 0) {
        box.Error = code;
        box.FailedPath = path;
    }
    return code;
}

// Makes a directory; one that is there already will do when it may be written into.
int MakeDirectory(Mailbox& box, std::string_view path, bool mayExist) {
    const int code = HostMakeDirectory(path);
    if (code == PathExists && mayExist && IsDirectory(path)) return 0;
    return Fail(box, path, code);
}

// The name without its Maildir flags: "a1:2,S" gives "a1", and a name with no colon is taken
// whole.
std::string_view UniquePart(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(0, colon);
}

int ListEarlier(Mailbox& box, std::string_view sub) {
    const std::string directory = JoinPath(box.Path, sub);
    std::vector<std::string> names;
    if (const int code = HostListDirectory(directory, names); code != 0)
        return Fail(box, directory, code);
    for (const std::string& name : names) {
        // Full paths, joined the same way as FinalPath, so that EndMessage can compare the two as
        // text. One unique part may gather several names.
        box.Earlier[std::string(UniquePart(name))].push_back(JoinPath(directory, name));
    }
    return 0;
}

std::string EmlName(std::uint32_t entry) {
    std::string name = std::to_string(entry);
    // Padded but never cut: 7 gives "00007.eml", 123456 gives "123456.eml".
    if (name.size() < 5) name.insert(0, 5 - name.size(), '0');
    return name + ".eml";
}

// Creates the file a message or an mbox is written to; a leftover of a stopped export is
// replaced when force allows it.
int CreateFor(Mailbox& box, const std::string& path, bool crlf, bool quoteFrom, bool replace) {
    int code = CreateOutput(box.Out, path, crlf, quoteFrom);
    if (code == PathExists && replace) {
        code = HostRemovePath(path);
        if (code == 0) code = CreateOutput(box.Out, path, crlf, quoteFrom);
    }
    return Fail(box, path, code);
}

}  // namespace

std::string JoinPath(std::string_view directory, std::string_view name) {
    std::string path(directory);
    // An empty directory gives the bare name, not a path from the root.
    if (!path.empty() && path.back() != '/' &&
        HostPathSeparators().find(path.back()) == std::string_view::npos) {
        path += '/';
    }
    path += name;
    return path;
}

std::string MailboxPath(MailboxKind kind, std::string_view out, std::string_view name) {
    return JoinPath(out,
                    kind == MailboxKind::Mbox ? std::string(name) + ".mbox" : std::string(name));
}

std::string NewMboxPath(std::string_view path) {
    return std::string(path) + std::string(PartSuffix);
}

int OpenMailbox(Mailbox& box, MailboxKind kind, std::string_view directory, std::string_view name,
                bool force) {
    box.Kind = kind;
    box.Directory = directory;
    box.Path = MailboxPath(kind, directory, name);
    box.Force = force;
    box.Written = 0;
    box.Error = 0;
    box.Earlier.clear();
    PathInfo info;
    // A path that is not there is no failure of the query; it shows as PathKind::Missing.
    if (const int code = HostPathInfo(box.Path, info); code != 0) return Fail(box, box.Path, code);
    if (info.Kind != PathKind::Missing && !force) return Fail(box, box.Path, PathExists);
    if (kind == MailboxKind::Mbox) {
        // Even force does not put an mbox in the place of a directory or a special file.
        if (info.Kind == PathKind::Directory || info.Kind == PathKind::Other)
            return Fail(box, box.Path, PathNotRegular);
        box.FinalPath = box.Path;
        return CreateFor(box, NewMboxPath(box.Path), false, true, force);
    }
    if (MakeDirectory(box, box.Path, force) != 0) return box.Error;
    if (kind == MailboxKind::Maildir) {
        for (const std::string_view sub : {"cur", "new", "tmp"}) {
            if (MakeDirectory(box, JoinPath(box.Path, sub), force) != 0) return box.Error;
        }
        // Without force the directories were just made, so there is nothing earlier to list.
        if (force && (ListEarlier(box, "cur") != 0 || ListEarlier(box, "new") != 0))
            return box.Error;
    }
    return 0;
}

int StartMessage(Mailbox& box, const MessagePlace& place) {
    if (box.Error != 0) return box.Error;
    if (box.Kind == MailboxKind::Mbox) {
        // Raw, or the line would get the ">" meant for message text. A write failure shows at
        // EndMessage, through box.Out.Error.
        PutRaw(box.Out, place.FromLine);
        return 0;
    }
    if (box.Kind == MailboxKind::Maildir) {
        // With the unique part "a1", a read message ends up as cur/a1:2,S and an unread one as
        // cur/a1:2, with nothing after the comma.
        box.FinalPath =
            JoinPath(JoinPath(box.Path, "cur"), place.Unique + (place.Read ? ":2,S" : ":2,"));
        // A name in tmp is ours alone; one left by a stopped export goes.
        return CreateFor(box, JoinPath(JoinPath(box.Path, "tmp"), place.Unique), false, false,
                         true);
    }
    box.FinalPath = JoinPath(box.Path, EmlName(place.Entry));
    return CreateFor(box, box.FinalPath + std::string(PartSuffix), true, false, true);
}

int EndMessage(Mailbox& box, const MessagePlace& place) {
    if (box.Error != 0) return box.Error;
    if (box.Kind == MailboxKind::Mbox) {
        // Put and not PutRaw: if the text stopped inside a held "From ", that part is written
        // before the line end.
        Put(box.Out, "\n");
        ++box.Written;
        return Fail(box, box.Out.Path, box.Out.Error);
    }
    const std::string written = box.Out.Path;
    if (const int code = CloseOutput(box.Out, true, true, place.Seconds); code != 0)
        return Fail(box, written, code);
    // Only a flushed and closed file takes the final name.
    if (const int code = HostReplacePath(written, box.FinalPath); code != 0)
        return Fail(box, box.FinalPath, code);
    if (box.Kind == MailboxKind::Maildir) {
        // The same message under other flags, or still in new: replaced by the one just put.
        const auto earlier = box.Earlier.find(place.Unique);
        if (earlier != box.Earlier.end()) {
            for (const std::string& name : earlier->second) {
                // This may be the very name the rename just filled; removing it would lose the
                // message.
                if (name == box.FinalPath) continue;
                if (const int code = HostRemovePath(name); code != 0) return Fail(box, name, code);
            }
            // A second message with this unique part must not try to remove the same names again.
            box.Earlier.erase(earlier);
        }
    }
    ++box.Written;
    return 0;
}

int CloseMailbox(Mailbox& box) {
    if (box.Error != 0) return box.Error;
    if (box.Kind == MailboxKind::Mbox) {
        const std::string written = box.Out.Path;
        if (const int code = CloseOutput(box.Out, true, false, 0); code != 0)
            return Fail(box, written, code);
        if (const int code = HostReplacePath(written, box.FinalPath); code != 0)
            return Fail(box, box.FinalPath, code);
    }
    // The names made, renamed and erased, on the disk.
    std::vector<std::string> directories;
    if (box.Kind == MailboxKind::Maildir) {
        directories = {JoinPath(box.Path, "cur"), JoinPath(box.Path, "new"), box.Path};
    } else if (box.Kind == MailboxKind::Eml) {
        directories = {box.Path};
    }
    // The parent comes last; it holds the name of the mbox or of the mailbox directory.
    directories.push_back(box.Directory);
    for (const std::string& directory : directories) {
        if (const int code = HostSyncDirectoryPath(directory); code != 0)
            return Fail(box, directory, code);
    }
    return 0;
}

// Does nothing when no file is open. The results are dropped, so box.Error and box.FailedPath go
// on naming the first failure.
void AbandonMailbox(Mailbox& box) {
    if (!box.Out.File.IsOpen()) return;
    const std::string path = box.Out.Path;
    (void)HostClosePath(box.Out.File);
    (void)HostRemovePath(path);
}
