#include "frame/driver.h"

#include <string>

#include "reading/header_parser.h"
#include "reading/saved_folder.h"
#include "runtime/errors.h"
#include "runtime/numbers.h"
#include "writing/index_file.h"
#include "writing/message_text.h"

namespace {

constexpr std::size_t BaseNameLength = 8;

std::string_view StripExtension(std::string_view name) {
    return Cut(name.substr(0, name.find('.')), BaseNameLength);
}

void ConvertMessage(RunState& run, const std::string& path) {
    ClearHeader(run.Header);
    ParseHeader(run.SavedFolderFile, run.Header);
    CreateTemp(run.TempFile, path);
    run.BodyLineCount = StageBody(run.SavedFolderFile, run.TempFile);
    OpenMessageText(run.MessageTextFile, path, run.MessageOffset);
    WriteMessage(run.MessageTextFile, run.TempFile, run.Header, run.BodyLineCount);
    // An index entry never reaches the disk before its block. Entries go out a buffer at a
    // time, so the text goes to the disk only when this entry pushes the buffer out, while the
    // file is still open.
    run.TextOnDisk = PushesOut(run.IndexFile, IndexEntrySize(run.Header, run.MessageOffset));
    if (run.TextOnDisk) {
        SyncData(run.MessageTextFile);
        CheckIo();
    }
    Close(run.MessageTextFile);
    CheckIo();
    Close(run.TempFile);
    CheckIo();
    Erase(run.TempFile);
    CheckIo();
    WriteIndexEntry(run.IndexFile, run.Header, run.MessageOffset);
    ++run.MessageCount;
}

}  // namespace

bool ConvertFolder(RunState& run, std::string_view folderDirectory, std::string_view baseName) {
    std::string path(folderDirectory);
    path += baseName;
    OpenSavedFolder(run.SavedFolderFile, path);
    OpenIndex(run.IndexFile, path, run.MessageCount);
    run.PriorCount = run.MessageCount;
    run.TextOnDisk = true;
    bool converted = false;
    bool full = false;
    while (!AtEnd(run.SavedFolderFile)) {
        if (run.MessageCount == MaxMessages) {
            full = true;
            break;
        }
        ConvertMessage(run, path);
        converted = true;
    }
    Close(run.SavedFolderFile);
    CheckIo();
    if (!run.TextOnDisk) {
        // The entries still buffered go out with the close: their blocks go to the disk first.
        OpenUpdate(run.MessageTextFile);
        CheckIo();
        SyncData(run.MessageTextFile);
        CheckIo();
        Close(run.MessageTextFile);
        CheckIo();
    }
    Close(run.IndexFile);
    CheckIo();
    if (!converted) {
        // Nothing has looked for a leftover ".tmp" yet, and the rewrite is about to need the name.
        RefuseLeftoverTemp(run.TempFile, path);
        Assign(run.MessageTextFile, path, ".cnf");
    }
    RewriteIndexCount(run.IndexFile, run.TempFile, run.MessageCount);
    SwapIndex(run.IndexFile, run.TempFile, path);
    // A folder that never had a message text file has no date to give its index.
    if (converted || FileSizeOrMinusOne(run.MessageTextFile.Name) != -1) {
        CopyTimestamp(run.MessageTextFile, run.TempFile);
    }
    return full;
}

void RunFolderLoop(RunState& run, std::string_view folderDirectory, HostSearch& search,
                   HostEntry entry) {
    TextFile& output = StandardOutput();
    run.FolderCount = 0;
    do {
        const std::string_view baseName = StripExtension(entry.Name);
        std::string displayName(baseName);
        displayName.resize(BaseNameLength, '.');
        Write(output, "Converting folder: ");
        Write(output, displayName);
        ++run.FolderCount;
        const bool full = ConvertFolder(run, folderDirectory, baseName);
        Write(output, ", added ");
        WriteNumber(output, static_cast<std::uint16_t>(run.MessageCount - run.PriorCount), 2);
        Write(output, " message(s) to ");
        WriteNumber(output, run.PriorCount, 2);
        Write(output, ", for a total of ");
        WriteNumber(output, run.MessageCount, 2);
        WriteLine(output, ".");
        if (full) ReportError(FolderFull);
    } while (HostFindNext(search, entry) == 0);
    Write(output, "Converted ");
    WriteNumber(output, run.FolderCount, 0);
    WriteLine(output, " folder(s).");
    FinishRun();
}
