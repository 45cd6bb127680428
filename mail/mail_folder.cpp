/*
 * Puts one message-by-message reader in front of the two folder formats. OpenMailFolder stores the
 * paths, and their Format then picks the branch in every later call, so it has to run first. Open
 * and read failures are taken from the Error kept in each ByteFile, not from the open calls'
 * results, and passed on as a MailProblem.
 */
#include "mail/mail_folder.h"

#include "host/today.h"

namespace {

// Leaves problem alone when there is no error, so an End with an empty problem is the plain end of
// the folder.
bool Failed(const ByteFile& file, MailProblem& problem) {
    if (file.Error == 0) return false;
    problem = {file.Path, file.ErrorOffset, HostPathErrorText(file.Error)};
    return true;
}

}  // namespace

bool OpenMailFolder(const FolderPaths& paths, MailFolder& folder, MailProblem& problem) {
    folder.Paths = paths;
    folder.EntriesBeyondCount = 0;
    problem = MailProblem{};
    if (paths.Format == FolderFormat::Olx) {
        (void)OpenOlxFolder(paths.SavedPath, folder.Olx);
        return !Failed(folder.Olx.File, problem);
    }
    (void)OpenSpeedFolder(paths.IndexPath, paths.TextPath, folder.Speed);
    return !Failed(folder.Speed.Text, problem) && !Failed(folder.Speed.Index, problem);
}

NextResult NextMessage(MailFolder& folder, MailMessage& message, MailProblem& problem) {
    problem = MailProblem{};
    if (folder.Paths.Format == FolderFormat::Olx) {
        if (ReadOlxMessage(folder.Olx, message)) return NextResult::Message;
        (void)Failed(folder.Olx.File, problem);
        return NextResult::End;
    }
    SpeedFolder& speed = folder.Speed;
    // An index SPEED would not take is shown whole; otherwise the counted entries only.
    const bool counted = speed.CountReadable;
    // Once EntriesRead reaches Count, what is left is read only to be counted.
    if (counted && speed.EntriesRead >= speed.Count) {
        while (ReadSpeedEntry(speed, folder.Entry)) ++folder.EntriesBeyondCount;
        (void)Failed(speed.Index, problem);
        return NextResult::End;
    }
    if (!ReadSpeedEntry(speed, folder.Entry)) {
        (void)Failed(speed.Index, problem);
        return NextResult::End;
    }
    std::string why;
    if (ReadSpeedBlock(speed, folder.Entry, message, why)) {
        if (Failed(speed.Text, problem)) return NextResult::End;
        return NextResult::Message;
    }
    // A failed read is ruled out first, since it ends the folder, while a bad entry is Damaged and
    // the caller can go on.
    if (Failed(speed.Text, problem) || Failed(speed.Index, problem)) return NextResult::End;
    problem = {speed.IndexPath, folder.Entry.At,
               "entry " + std::to_string(folder.Entry.Number) + ": " + why};
    return NextResult::Damaged;
}

// The reference handed out lets the caller read on through the folder.
// cppcheck-suppress constParameter
ByteFile& BodyFile(MailFolder& folder) {
    return folder.Paths.Format == FolderFormat::Olx ? folder.Olx.File : folder.Speed.Text;
}
