// refolder-mail check: each folder's findings, as text lines with their advice or as one JSON
// document.
#pragma once

#include "mailtool/folder_arguments.h"
#include "mailtool/options.h"

// 0; 1 when a folder had a finding that loses mail or adds it twice, or could not be checked; 2
// when --pair names no SPEED folder.
[[nodiscard]] int RunCheck(const MailOptions& options, const FolderArguments& folders);
