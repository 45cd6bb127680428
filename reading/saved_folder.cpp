#include "reading/saved_folder.h"

#include <string>

#include "runtime/errors.h"

namespace {}  // namespace

void OpenSavedFolder(TextFile& savedFolder, std::string_view path) {
    Assign(savedFolder, path, ".sav");
    OpenRead(savedFolder);
    CheckIo();
    std::string line;
    do {
        ReadLine(savedFolder, line);
    } while (line != Separator && !AtEnd(savedFolder));
}

void RefuseLeftoverTemp(TextFile& temp, std::string_view path) {
    // A read failure must not pass for a missing file.
    CheckIo();
    Assign(temp, path, ".tmp");
    OpenUpdate(temp);
    if (TakeIo() == 0) ReportError(TempFileExists);
}

void CreateTemp(TextFile& temp, std::string_view path) {
    RefuseLeftoverTemp(temp, path);
    OpenWrite(temp);
    CheckIo();
}

std::uint64_t StageBody(TextFile& savedFolder, TextFile& temp) {
    std::uint64_t lineCount = 0;
    std::string held;
    std::string next;
    ReadLine(savedFolder, held);
    // A separator right after the header: the message has no body, and the separator begins
    // the next message.
    if (held == Separator) return 0;
    lineCount += CopyHeldLines(savedFolder, temp, held, Separator);
    ReadLine(savedFolder, next);
    while (!AtEnd(savedFolder) && next != Separator) {
        WriteLine(temp, held);
        ++lineCount;
        held.swap(next);
        lineCount += CopyHeldLines(savedFolder, temp, held, Separator);
        ReadLine(savedFolder, next);
    }
    if (AtEnd(savedFolder)) {
        WriteLine(temp, held);
        ++lineCount;
    }
    return lineCount;
}
