/*
 * Ends a run, either with an error block and its code or with 0. CheckIo turns a recorded file
 * failure into such an ending, so it belongs after the file operations it is to cover. Both
 * endings flush standard output before HostExit.
 */
#include "runtime/errors.h"

#include "host/host.h"
#include "runtime/numbers.h"
#include "runtime/text_file.h"

namespace {

constexpr std::string_view UsageLine = "Usage:  REFOLDER folders(s)_to_convert[.SAV]";
constexpr std::size_t MaxMessageLength = 79;

}  // namespace

std::string_view ErrorMessage(ErrorCode code) {
    switch (code) {
        case NoFilesFound:
            return "No files found.  First parameter must be a valid file specification.";
        case InvalidIndex:
            return "Invalid first line of .IDX file.";
        case TempFileExists:
            return "The current .TMP temporary file already exists.  Rename or delete it.";
        case PathWithoutName:
            return R"(You cannot just specify a path, add "*.*" or "\*.*" for all files.)";
        case FileOperationFailed:
            return "Error opening, closing, or renaming a file.  Original may be renamed!";
        case FolderFull:
            return "The folder is full.  It can hold no more than 65535 messages.";
        case UsageOnly:
            break;
    }
    // UsageOnly and values outside the enum get an empty text.
    return {};
}

void ReportError(ErrorCode code) {
    TextFile& output = StandardOutput();
    WriteLine(output, "");
    if (code != UsageOnly) {
        // The \a sounds the terminal's bell.
        WriteLine(output, "\aError encountered:");
        WriteLine(output, Cut(ErrorMessage(code), MaxMessageLength));
        WriteLine(output, "");
    }
    WriteLine(output, UsageLine);
    Flush(output);
    HostExit(code);
}

void CheckIo() {
    // Whatever code TakeIo gives, the run ends with FileOperationFailed.
    if (TakeIo() != 0) ReportError(FileOperationFailed);
}

void FinishRun() {
    Flush(StandardOutput());
    HostExit(0);
}
