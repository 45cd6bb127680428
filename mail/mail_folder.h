// A folder of either format read message by message, for what lists, shows and exports mail.
#pragma once

#include <cstdint>
#include <string>

#include "mail/folder_paths.h"
#include "mail/message.h"
#include "mail/olx_folder.h"
#include "mail/speed_folder.h"

// Something in a folder that could not be read as mail: where it is, and what is wrong.
struct MailProblem {
    std::string File;
    std::uint64_t Offset = 0;
    std::string Text;
};

struct MailFolder {
    FolderPaths Paths;
    OlxFolder Olx;
    SpeedFolder Speed;
    SpeedEntry Entry;
    // SPEED: entries behind the count, which SPEED does not show and the next conversion cuts
    // off; counted once the counted entries are read.
    std::uint32_t EntriesBeyondCount = 0;
};

// Opens the folder's files; false with the problem when one cannot be read.
[[nodiscard]] bool OpenMailFolder(const FolderPaths& paths, MailFolder& folder,
                                  MailProblem& problem);

enum class NextResult { Message, Damaged, End };

// The next message. Damaged: a SPEED entry that points at no readable block (problem says
// why; the folder goes on with the next entry). End: no more, or a read failed (problem then
// says so and is not empty).
[[nodiscard]] NextResult NextMessage(MailFolder& folder, MailMessage& message,
                                     MailProblem& problem);

// The file a message's body stands in.
[[nodiscard]] ByteFile& BodyFile(MailFolder& folder);
