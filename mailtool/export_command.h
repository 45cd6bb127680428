// refolder-mail export: the messages of each folder as an mbox, a Maildir or .eml files.
#pragma once

#include "mailtool/folder_arguments.h"
#include "mailtool/options.h"

// 0; 1 when a folder had a problem (the others are still exported); 2 when the command cannot
// be carried out as given (two folders with one output, a Maildir where names take no colon).
[[nodiscard]] int RunExport(const MailOptions& options, const FolderArguments& folders);
