// The one way a run ends in failure: a fixed message, the usage line and the error's code.
#pragma once

#include <string_view>

enum ErrorCode : int {
    UsageOnly = 0,
    NoFilesFound = 3,
    InvalidIndex = 4,
    TempFileExists = 5,
    PathWithoutName = 6,
    FileOperationFailed = 7,
    FolderFull = 8,
};

// The message of an error code; empty for the usage alone.
[[nodiscard]] std::string_view ErrorMessage(ErrorCode code);

// Prints the error block (or the usage alone for UsageOnly) and ends the process with the code.
// Files stay as the failure left them.
[[noreturn]] void ReportError(ErrorCode code);

// A failure recorded since the last check ends the run with error 7.
void CheckIo();

// Ends the run with exit code 0, standard output written out.
[[noreturn]] void FinishRun();
