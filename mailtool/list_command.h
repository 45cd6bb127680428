// refolder-mail list: one line per message of each folder, or one JSON document.
#pragma once

#include "mailtool/folder_arguments.h"
#include "mailtool/options.h"

// 0, or 1 when a folder had a problem (the others are still listed).
[[nodiscard]] int RunList(const MailOptions& options, const FolderArguments& folders);
