// refolder-mail check's questions, one folder at a time: is this SPEED folder sound, what will
// converting this OLX folder lose or change, and is it in its SPEED pair already. Nothing here
// writes a file.
#pragma once

#include <string>
#include <vector>

#include "check/findings.h"
#include "mail/code_pages.h"
#include "mail/folder_paths.h"

struct FolderReport {
    // The names the advice speaks of.
    AdviceNames Names;
    std::vector<Finding> Findings;
};

// A SPEED folder: its index (also when it is missing or empty) and its message text.
void CheckSpeedFolder(const FolderPaths& paths, CodePage page, FolderReport& report);

// An OLX folder: what converting it loses or changes, what would stop the converter on the pair
// beside it, and how many of its messages that pair holds already. pair, when given, is the pair
// to compare with instead (only the count is asked of it).
void CheckOlxFolder(const FolderPaths& paths, const FolderPaths* pair, CodePage page,
                    FolderReport& report);
