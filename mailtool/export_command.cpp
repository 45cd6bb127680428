/*
 * Exports folders to mbox, Maildir or single message files, reading each folder twice. RunExport
 * refuses clashing outputs before anything is written, then hands each folder to ExportFolder.
 * FirstPass measures the bodies, takes digests and builds the thread map; SecondPass reads the
 * same messages again in the same order and writes them with the ids, links and encoding decided
 * before. Both passes share one FolderRun, and the second depends on the map and block starts the
 * first leaves there. Problems gather in it and are reported after the folder is done.
 */
#include "mailtool/export_command.h"

#include <algorithm>
#include <map>
#include <vector>

#include "export/body_text.h"
#include "export/identity.h"
#include "export/mailbox.h"
#include "export/message_header.h"
#include "export/thread_map.h"
#include "host/today.h"
#include "mailtool/printer.h"
#include "runtime/numbers.h"

namespace {

// For requests turned down before any output exists, as opposed to 1 for an export that ran into
// trouble.
constexpr int RefusedExit = 2;

MailboxKind KindOf(ExportFormat format) {
    return format == ExportFormat::Maildir ? MailboxKind::Maildir
           : format == ExportFormat::Eml   ? MailboxKind::Eml
                                           : MailboxKind::Mbox;
}

// Names that differ only in letter case are one name on many file systems.
std::string Folded(std::string_view path) {
    std::string folded(path);
    std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return folded;
}

// How a problem names a message: by its index entry in a SPEED folder.
std::string EntryText(FolderFormat format, std::uint32_t entry) {
    return (format == FolderFormat::Speed ? "entry " : "message ") + std::to_string(entry);
}

// SPEED: where the counted entries' blocks begin, in order, so that no body is read into the
// block behind it.
std::vector<std::uint64_t> BlockStarts(const FolderPaths& paths) {
    std::vector<std::uint64_t> starts;
    MailFolder folder;
    MailProblem problem;
    if (!OpenMailFolder(paths, folder, problem)) return starts;
    SpeedFolder& speed = folder.Speed;
    SpeedEntry entry;
    while ((!speed.CountReadable || speed.EntriesRead < speed.Count) &&
           ReadSpeedEntry(speed, entry, 1)) {
        if (entry.LinesRead == 0) continue;
        const NumberResult offset = ReadNumber(entry.Lines[0]);
        if (offset.Code == 0 && offset.Value >= 0)
            starts.push_back(static_cast<std::uint64_t>(offset.Value));
    }
    // Entries may point at blocks in any order, and BoundBody's binary search needs them
    // ascending.
    std::sort(starts.begin(), starts.end());
    return starts;
}

// A SPEED body ends where the next block begins, or where the text does.
void BoundBody(const FolderPaths& paths, const std::vector<std::uint64_t>& starts,
               const MailFolder& folder, MailMessage& message) {
    if (paths.Format != FolderFormat::Speed) return;
    // The first start strictly above the message's own is taken, so entries that share a block
    // don't give it an empty body. With starts 0, 500, 500, 900, a message at 500 ends at 900, and
    // one at 900 ends with the text.
    const auto next = std::upper_bound(starts.begin(), starts.end(), message.Offset);
    message.BodyEnd = next == starts.end() ? folder.Speed.Text.Size : *next;
}

// OLX: what the converter would not read: text behind the Ctrl-Z that ends it, and a folder
// whose lines end in LF alone, which holds no message then.
void CheckSavedText(MailFolder& folder, bool anyMessage, std::vector<MailProblem>& problems) {
    ByteFile& file = folder.Olx.File;
    const std::uint64_t end = folder.Olx.At;
    if (ByteAt(file, end) == CtrlZByte) {
        std::uint64_t behind = 0;
        for (std::uint64_t at = end + 1; at < file.Size; ++at) {
            const int byte = ByteAt(file, at);
            if (byte < 0) break;
            // Further Ctrl-Z bytes are not counted, so a file merely filled up with them at the
            // end raises no problem.
            if (byte != CtrlZByte) ++behind;
        }
        if (behind > 0) {
            problems.push_back({file.Path, end,
                                "the text ends at a Ctrl-Z; " + std::to_string(behind) +
                                    " bytes behind it are not read, as by a conversion"});
        }
    }
    if (!anyMessage) {
        for (std::uint64_t at = 0; at < end; ++at) {
            if (ByteAt(file, at) == LineFeedByte) {
                problems.push_back({file.Path, at,
                                    "no message: the lines end in LF alone, which is no line end "
                                    "in a DOS text file; give them CR LF line ends first"});
                break;
            }
        }
    }
}

// Needs the walk through the index to be finished, since it compares the entries read with the
// count. A count of 12 over 10 entries is reported here; the opposite case, entries behind the
// count, is reported by ExportFolder.
void CheckIndex(const FolderPaths& paths, const MailFolder& folder,
                std::vector<MailProblem>& problems) {
    if (paths.Format != FolderFormat::Speed || folder.Speed.IndexMissing) return;
    if (!folder.Speed.CountReadable) {
        problems.push_back(
            {paths.IndexPath, 0, "the count line is not five digits: every entry is exported"});
    } else if (folder.Speed.EntriesRead < folder.Speed.Count) {
        problems.push_back({paths.IndexPath, folder.Speed.At,
                            "the count says " + std::to_string(folder.Speed.Count) +
                                " messages, the index holds " +
                                std::to_string(folder.Speed.EntriesRead)});
    }
}

// What the two passes over one folder share. Options and Paths are references, so both must
// outlive the run. ExportFolder fills the members by position, so a change in their order must be
// made there too.
struct FolderRun {
    const MailOptions& Options;
    const FolderPaths& Paths;
    BodyConverter Converter;
    HeaderSettings Settings;
    std::vector<std::uint64_t> Starts;
    ThreadMap Map;
    std::vector<MailProblem> Problems;
    std::uint32_t BeyondCount = 0;
};

// The first pass: every message's digest and body measured, the threads found.
bool FirstPass(FolderRun& run) {
    MailFolder folder;
    MailProblem problem;
    if (!OpenMailFolder(run.Paths, folder, problem)) {
        run.Problems.push_back(problem);
        return false;
    }
    const bool speed = run.Paths.Format == FolderFormat::Speed;
    if (speed) run.Starts = BlockStarts(run.Paths);
    MailMessage message;
    for (;;) {
        const NextResult next = NextMessage(folder, message, problem);
        if (next == NextResult::End) {
            // The end of the folder with a problem text is a walk that broke off, not a true end,
            // so nothing of this folder is written.
            if (!problem.Text.empty()) {
                run.Problems.push_back(problem);
                return false;
            }
            break;
        }
        if (next == NextResult::Damaged) {
            run.Problems.push_back(problem);
            continue;
        }
        // The limit has to be set before the body is measured, or a wrong line count could draw
        // the next block's text into the digest.
        BoundBody(run.Paths, run.Starts, folder, message);
        // The digest starts from the folder's name and the message's fields, and MeasureBody
        // carries it on through the body. Its value is final only after that call.
        Digest digest = StartMessageDigest(run.Paths.Name, message);
        BodyMeasure measure;
        ByteFile& file = BodyFile(folder);
        if (!MeasureBody(file, message, run.Converter, speed, digest, measure)) {
            run.Problems.push_back({file.Path, file.ErrorOffset, HostPathErrorText(file.Error)});
            return false;
        }
        const std::string where = EntryText(run.Paths.Format, message.Entry) + ": ";
        if (measure.RanOut) {
            run.Problems.push_back({message.File, message.Offset,
                                    where + "its " + std::to_string(message.BodyLines) +
                                        " lines run past its block: not exported"});
        }
        if (message.HeaderRanIntoSeparator) {
            run.Problems.push_back(
                {message.File, message.Offset,
                 where + "its header runs into the next message, which a conversion also takes "
                         "as part of this one: exported as one message"});
        }
        if (message.HeaderCut) {
            run.Problems.push_back({message.File, message.Offset,
                                    where + "its header is too long to be exported whole"});
        }
        // A message whose lines run out is added as well, marked by the flag, because the second
        // pass steps through the records one for each readable message. A body with a line longer
        // than MaxLineOctets is marked so that it is written as quoted-printable.
        AddToThreadMap(run.Map, message, DigestValue(digest), measure.LongestLine > MaxLineOctets,
                       measure.RanOut, measure.Plain);
    }
    CheckIndex(run.Paths, folder, run.Problems);
    run.BeyondCount = folder.EntriesBeyondCount;
    if (!speed) CheckSavedText(folder, !run.Map.Records.empty(), run.Problems);
    // Threads can be resolved only once every message is in the map, as replies and the messages
    // they answer are matched across the whole folder.
    ResolveThreads(run.Map);
    return true;
}

std::string FailureText(const Mailbox& box) {
    return box.FailedPath + ": " + HostPathErrorText(box.Error);
}

// The second pass: every message that reads cleanly, written out.
bool SecondPass(FolderRun& run, Printer& printer) {
    MailFolder folder;
    MailProblem problem;
    if (!OpenMailFolder(run.Paths, folder, problem)) {
        run.Problems.push_back(problem);
        return false;
    }
    Mailbox box;
    const MailboxKind kind = KindOf(run.Options.Format);
    if (OpenMailbox(box, kind, run.Options.Out, run.Paths.Name, run.Options.Force) != 0) {
        // The failed path tells two cases apart: the mailbox itself is there already, or some
        // other file of the export stands in the way.
        if (box.Error == PathExists && box.FailedPath == box.Path) {
            Say(box.Path + ": already exists; give --force to replace it");
        } else if (box.Error == PathExists) {
            Say(box.FailedPath +
                ": already exists (an export that stopped may have left it); "
                "remove it, or give --force");
        } else {
            Say(FailureText(box));
        }
        return false;
    }
    const std::string label = LabelOf(run.Paths.Name, "folder");
    const std::vector<ThreadRecord>& records = run.Map.Records;
    // Kept from one message to the next, to reuse their storage.
    MailMessage message;
    std::string header;
    MessageLinks links;
    MessagePlace place;
    MessageAddresses addresses;
    std::size_t index = 0;
    bool changed = false;
    while (box.Error == 0) {
        const NextResult next = NextMessage(folder, message, problem);
        if (next == NextResult::End) break;
        // Already reported by the first pass, and it has no record there, so the index stays where
        // it is.
        if (next == NextResult::Damaged) continue;
        // The record must belong to the entry just read. If it doesn't, the folder is no longer
        // the one measured, and digests and links would go to the wrong messages.
        if (index >= records.size() || records[index].Entry != message.Entry) {
            changed = true;
            break;
        }
        const ThreadRecord& record = records[index];
        // The index moves on before the test for skipped messages, or every message behind a
        // skipped one would meet the wrong record.
        const auto recordIndex = static_cast<std::uint32_t>(index++);
        if (record.Skipped) continue;
        BoundBody(run.Paths, run.Starts, folder, message);
        AssignMessageId(links.MessageId, record.Entry, record.Digest, label);
        links.References.clear();
        // The ids of the messages above are worked out again from their entry, digest and the same
        // label, which gives the same ids those messages carry themselves. No list of written ids
        // is needed, whatever order the messages come in.
        for (const std::uint32_t above : ReferencesOf(run.Map, recordIndex)) {
            links.References.push_back(
                MessageIdOf(records[above].Entry, records[above].Digest, label));
        }
        place.Entry = message.Entry;
        // Only a Maildir names its files by it.
        if (kind == MailboxKind::Maildir) place.Unique = UniquePartOf(record.Entry, record.Digest);
        place.Read = message.Read;
        // The place is kept from one message to the next, so a message without a usable date must
        // be given its own value rather than be left with an earlier one.
        if (!MessageSeconds(message, run.Settings, place.Seconds)) place.Seconds = UndatedSeconds;
        AddressesOf(message, addresses);
        if (kind == MailboxKind::Mbox) MboxFromLine(message, addresses, place.FromLine);
        if (StartMessage(box, place) != 0) break;
        BuildHeader(message, addresses, run.Settings, links, record.QuotedPrintable, header);
        // Each header line begins with a field's name or a folding blank: none needs quoting.
        PutRaw(box.Out, header);
        ByteFile& file = BodyFile(folder);
        if (!WriteBody(file, message, run.Converter, record.QuotedPrintable, record.Plain,
                       box.Out)) {
            run.Problems.push_back({file.Path, file.ErrorOffset, HostPathErrorText(file.Error)});
            break;
        }
        if (box.Out.Error != 0) {
            // The output stream keeps its own error. It is copied to the mailbox so that the
            // closing steps below see the failure and name the path.
            box.Error = box.Out.Error;
            box.FailedPath = box.Out.Path;
            break;
        }
        (void)EndMessage(box, place);
    }
    if (changed) {
        // The first pass's map no longer fits: what is written stays, the mbox does not.
        run.Problems.push_back({run.Paths.Given, 0, "the folder changed while it was exported"});
        AbandonMailbox(box);
        return false;
    }
    if (box.Error == 0) (void)CloseMailbox(box);
    // Tested again because closing can fail too. An mbox or folder counts as exported only when
    // this last step has worked.
    if (box.Error != 0) {
        AbandonMailbox(box);
        Say(FailureText(box));
        return false;
    }
    PrintShown(printer, run.Paths.Given);
    // The two kinds that write into a directory show their path with a slash at the end, an mbox
    // without.
    Print(printer, ": " + std::to_string(box.Written) +
                       (box.Written == 1 ? " message to " : " messages to ") + box.Path +
                       (kind == MailboxKind::Mbox ? "" : "/") + "\n");
    return true;
}

// The size and time of a folder's files, to tell whether they changed while it was exported.
std::vector<PathInfo> StateOf(const FolderPaths& paths) {
    std::vector<PathInfo> state;
    for (const std::string* path : {&paths.SavedPath, &paths.IndexPath, &paths.TextPath}) {
        if (path->empty()) continue;
        PathInfo info;
        (void)HostPathInfo(*path, info);
        state.push_back(info);
    }
    return state;
}

bool SameState(const std::vector<PathInfo>& a, const std::vector<PathInfo>& b) {
    // The form with both ends also compares the lengths, so lists of different size are unequal
    // and nothing is read past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PathInfo& x, const PathInfo& y) {
                          return x.Kind == y.Kind && x.Size == y.Size && x.Seconds == y.Seconds &&
                                 x.Nanoseconds == y.Nanoseconds;
                      });
}

bool ExportFolder(const MailOptions& options, const FolderPaths& paths, Printer& printer) {
    FolderRun run{
        options,
        paths,
        {options.Page, options.KeepAnsi, {}},
        {options.Page, options.HasZone, options.ZoneMinutes, options.Format == ExportFormat::Mbox},
        {},
        {},
        {},
        0};
    // Taken before the first pass opens anything, so that a change at any time during either pass
    // shows up in the comparison below.
    const std::vector<PathInfo> before = StateOf(paths);
    // The second pass runs only when the first came to its end, as it can't do without a complete
    // thread map.
    bool clean = FirstPass(run) && SecondPass(run, printer);
    if (!SameState(before, StateOf(paths))) {
        run.Problems.push_back(
            {paths.Given, 0, "the folder changed while it was exported: export it again"});
    }
    (void)FlushOutput(printer);
    // Printed lines are flushed first, so that this folder's problems come after its own result
    // line.
    for (const MailProblem& each : run.Problems) SayProblem(each);
    // Entries behind the count are mentioned but do not make the export count as failed, unlike
    // anything in Problems.
    if (run.BeyondCount > 0) {
        Say(paths.IndexPath + ": " + std::to_string(run.BeyondCount) +
            " entries stand behind the index's count: SPEED does not show them, and they are "
            "not exported");
    }
    return clean && run.Problems.empty();
}

// A directory for the output: made when it is missing.
bool MakeOutput(std::string_view out) {
    const int code = HostMakeDirectory(out);
    if (code == 0) return true;
    PathInfo info;
    if (code == PathExists && HostPathInfo(out, info) == 0 && info.Kind == PathKind::Directory)
        return true;
    Say(std::string(out) + ": " +
        (code == PathExists ? std::string("not a directory") : HostPathErrorText(code)));
    return false;
}

}  // namespace

// All refusals come before the output directory is made, so a refused run leaves nothing behind.
// After that, a folder that fails does not stop the others; it only spoils the result.
int RunExport(const MailOptions& options, const FolderArguments& folders) {
    if (options.Format == ExportFormat::Maildir && !HostNamesMayHoldColon()) {
        Say("a Maildir's file names hold a colon, which names a stream of a file here: "
            "export with --mbox or --eml instead");
        return RefusedExit;
    }
    const MailboxKind kind = KindOf(options.Format);
    std::map<std::string, const FolderPaths*> outputs;
    bool collide = false;
    for (const FolderPaths& paths : folders.Folders) {
        const std::string path = MailboxPath(kind, options.Out, paths.Name);
        // The first folder to claim a path stays in the map, so the message can name both. The
        // keys are folded: "Mail" and "mail" in one directory clash even where the file system
        // would keep them apart.
        const auto [at, added] = outputs.emplace(Folded(path), &paths);
        if (!added) {
            Say(at->second->Given + " and " + paths.Given + " would both be exported to " + path +
                ": export them into different directories");
            // The loop goes on, so that one run names every clash.
            collide = true;
        }
    }
    if (collide) return RefusedExit;
    if (folders.Folders.empty()) return 1;
    if (!MakeOutput(options.Out)) return 1;
    Printer printer;
    printer.Page = options.Page;
    bool clean = folders.Refused.empty();
    for (const FolderPaths& paths : folders.Folders) {
        if (!ExportFolder(options, paths, printer)) clean = false;
    }
    return FinishOutput(printer, clean);
}
