// refolder-mail show: the messages of a folder that the numbers name, as text, as JSON, or
// their bodies' bytes as they stand.
#pragma once

#include "mailtool/folder_arguments.h"
#include "mailtool/options.h"

// 0, 1 when a message could not be shown, 2 when --raw would write to a terminal.
[[nodiscard]] int RunShow(const MailOptions& options, const FolderArguments& folders);
