/*
 * Makes the scratch folders on first use and checks the converter's reading path against a simple
 * model of DOS text lines. WalkSavedFolder writes the input as F.sav, compares it line by line
 * with what ExpectedLines gives, then opens it again and takes it message by message: header,
 * staged body, staged body read back. A difference or a failed file operation ends in Broken,
 * which aborts the process.
 */
#include "fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "reading/header_parser.h"
#include "reading/message_header.h"
#include "reading/saved_folder.h"
#include "runtime/numbers.h"
#include "runtime/text_file.h"
#include "tests/support/files.h"
#include "tests/support/texts.h"

namespace {

FuzzFolder MakeFolder(const char* kind) {
    FuzzFolder folder;
    // The runner names a scratch directory that it removes afterwards; /tmp otherwise.
    const char* root = std::getenv("REFOLDER_FUZZ_DIR");
    folder.HostDirectory = std::string(root != nullptr ? root : "/tmp") + "/refolder-fuzz-" +
                           std::string(kind) + "-" + std::to_string(getpid());
    mkdir(folder.HostDirectory.c_str(), 0755);
    folder.DosFolder = DosDirectory(folder.HostDirectory) + "F";
    return folder;
}

struct Folders {
    FuzzFolder Reading = MakeFolder("read");
    FuzzFolder Conversion = MakeFolder("conv");
};

// Both folders are made at the first call, with the process id of the caller in their names. A
// process that is going to fork has to call this first: its children then inherit the paths, while
// a child making the first call would get folders of its own.
const Folders& Both() {
    static const Folders folders;
    return folders;
}

// The lines of a DOS text file up to its end or a Ctrl-Z: each up to a CR, cut to 255
// characters, its CR and one LF right behind it skipped.
std::vector<std::string> ExpectedLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size() && bytes[pos] != CtrlZ) {
        std::string line;
        while (pos < bytes.size() && bytes[pos] != CarriageReturn && bytes[pos] != CtrlZ) {
            // Characters past the limit are passed over and do not start another line: 300
            // characters and a CR give one line of 255.
            if (line.size() < MaxTextLength) line += bytes[pos];
            ++pos;
        }
        if (pos < bytes.size() && bytes[pos] == CarriageReturn) {
            ++pos;
            // Only an LF right behind a CR is skipped. Any other LF is an ordinary character of
            // its line.
            if (pos < bytes.size() && bytes[pos] == LineFeed) ++pos;
        }
        // A last line without a CR counts too: "ab" and "ab" with CR LF both give one line, and
        // nothing follows the CR LF as an extra empty line.
        lines.push_back(std::move(line));
    }
    return lines;
}

void ExpectNoFailure(const char* where) {
    if (const int code = TakeIo(); code != 0) {
        Broken(std::string("a file operation failed in ") + where + ": " + std::to_string(code));
    }
}

void CheckHeader(const MessageHeader& header) {
    // From, To and Subject have a fixed width, so a shorter value is as wrong as a longer one; the
    // board and conference names below only have an upper limit.
    if (header.From.size() != NameFieldLength || header.To.size() != NameFieldLength ||
        header.Subject.size() != NameFieldLength) {
        Broken("a name field is not 25 characters");
    }
    if (header.Bbs.size() > NameFieldLength || header.ConfName.size() > NameFieldLength) {
        Broken("a board or conference name is longer than 25");
    }
    // The flag must be set exactly when the subject does not fit the name field: 25 characters
    // leave it off, 26 set it.
    if (header.LongSubject.size() > LongSubjectLength ||
        header.HasLongSubject != (header.LongSubject.size() > NameFieldLength)) {
        Broken("the long subject does not match its flag");
    }
}

}  // namespace

const FuzzFolder& ReadingFolder() {
    return Both().Reading;
}

const FuzzFolder& ConversionFolder() {
    return Both().Conversion;
}

void PutOnly(const FuzzFolder& folder, std::string_view name, std::string_view bytes) {
    ClearDirectory(folder.HostDirectory);
    WriteWhole(folder.HostDirectory / name, bytes);
}

void Broken(const std::string& what) {
    std::fprintf(stderr, "broken property: %s\n", what.c_str());
    std::abort();
}

void WalkSavedFolder(const FuzzFolder& folder, std::string_view bytes) {
    PutOnly(folder, "F.sav", bytes);
    const std::string savedName = folder.DosFolder + ".sav";

    // Line by line, to the end.
    const std::vector<std::string> expected = ExpectedLines(bytes);
    {
        TextFile file;
        Assign(file, savedName);
        OpenRead(file);
        ExpectNoFailure("opening the saved folder");
        std::string line;
        for (const auto& want : expected) {
            if (AtEnd(file)) Broken("the file ends too early");
            ReadLine(file, line);
            if (line != want) Broken("a line reads differently");
        }
        if (!AtEnd(file)) Broken("the file goes on past its end");
        // One more read at the end must give an empty line and leave the file at its end.
        ReadLine(file, line);
        if (!line.empty() || !AtEnd(file)) Broken("reading at the end gives a line");
        Close(file);
        ExpectNoFailure("reading the saved folder");
    }

    // Message by message, as the folder loop reads them.
    TextFile saved;
    TextFile temp;
    MessageHeader header;
    OpenSavedFolder(saved, folder.DosFolder);
    std::size_t messages = 0;
    // The count of lines also bounds this loop: if parsing and staging ever stopped moving
    // forward, it would break here and not run on for good.
    while (!AtEnd(saved)) {
        // Every message takes at least one line of the file.
        if (++messages > expected.size()) Broken("more messages than lines");
        // The header is reused, so a field the next message does not give would otherwise keep the
        // value of the one before.
        ClearHeader(header);
        ParseHeader(saved, header);
        CheckHeader(header);
        Assign(temp, folder.DosFolder + ".tmp");
        OpenWrite(temp);
        const std::uint64_t lineCount = StageBody(saved, temp);
        Close(temp);
        ExpectNoFailure("staging a body");
        OpenRead(temp);
        std::uint64_t staged = 0;
        std::string line;
        // Counting the lines again shows that each staged line comes back as one line, neither
        // split nor lost at an early end.
        while (!AtEnd(temp)) {
            ReadLine(temp, line);
            ++staged;
        }
        Close(temp);
        Erase(temp);
        ExpectNoFailure("reading a staged body back");
        if (staged != lineCount) Broken("the staged body has another number of lines");
    }
    Close(saved);
    ExpectNoFailure("closing the saved folder");
}
