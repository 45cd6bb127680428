// Where an export writes a folder's messages, in one of three forms:
// - an mbox (mboxrd), one file NAME.mbox, written as a new file beside it, put on the disk and
//   renamed into place, so that a stop never leaves half an mbox under its name;
// - a Maildir NAME/ with cur, new and tmp: each message is written into tmp, put on the disk,
//   and only then renamed into cur, named by its Message-ID's unique part and its flags, with
//   the message's date as its time;
// - a directory NAME/ of .eml files, 00001.eml for the folder's first message, each written
//   beside its name and renamed into place, with CR LF line ends.
// A writer knows no folder format: it takes the message's text from the caller.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "export/output_file.h"

enum class MailboxKind { Mbox, Maildir, Eml };

struct Mailbox {
    MailboxKind Kind = MailboxKind::Mbox;
    // The directory it is in, and NAME.mbox or the directory NAME in it.
    std::string Directory;
    std::string Path;
    bool Force = false;
    // The mbox, or the message being written.
    OutputFile Out;
    std::string FinalPath;
    // Maildir: the names in cur and new by their unique part, to be replaced (with --force).
    std::map<std::string, std::vector<std::string>, std::less<>> Earlier;
    std::uint32_t Written = 0;
    // What failed: the path and the code.
    std::string FailedPath;
    int Error = 0;
};

// The path a folder named name is exported to under directory out.
[[nodiscard]] std::string MailboxPath(MailboxKind kind, std::string_view out,
                                      std::string_view name);

// Joins a directory and a name with "/", which every host takes.
[[nodiscard]] std::string JoinPath(std::string_view directory, std::string_view name);

// Makes what the mailbox of the folder name needs in directory (which is there). An existing
// mailbox is refused (PathExists) unless force.
[[nodiscard]] int OpenMailbox(Mailbox& box, MailboxKind kind, std::string_view directory,
                              std::string_view name, bool force);

// What names and dates a message in the mailbox.
struct MessagePlace {
    std::uint32_t Entry = 0;
    // The Message-ID's unique part, for a Maildir name.
    std::string Unique;
    bool Read = false;
    // The message's time, or the time an undated one gets.
    std::int64_t Seconds = 0;
    // mbox: the line that begins it.
    std::string FromLine;
};

// Starts a message: its text then goes to box.Out.
[[nodiscard]] int StartMessage(Mailbox& box, const MessagePlace& place);
// Ends it: an mbox message gets its empty line; a file of its own goes on the disk and into
// place.
[[nodiscard]] int EndMessage(Mailbox& box, const MessagePlace& place);
// Puts the mailbox in place and on the disk: the mbox flushed and renamed, the directories
// flushed.
[[nodiscard]] int CloseMailbox(Mailbox& box);
// After a failure: takes away the file being written; what is already in place stays.
void AbandonMailbox(Mailbox& box);

// The file an mbox is written to before it is renamed into place.
[[nodiscard]] std::string NewMboxPath(std::string_view path);
