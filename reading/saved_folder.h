// A saved folder: messages one after another, each introduced by a separator line. Opening it
// skips what stands before the first message; each message's body is staged in the folder's
// temporary file.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text_file.h"

inline constexpr std::string_view Separator = "|OLX$SOM|";

// Opens path + ".sav" and reads up to and including the first separator line.
void OpenSavedFolder(TextFile& savedFolder, std::string_view path);

// Stops the run with error 5 when path + ".tmp" is there: it may hold the only copy of an index.
void RefuseLeftoverTemp(TextFile& temp, std::string_view path);

// A new, empty path + ".tmp" for one message's body.
void CreateTemp(TextFile& temp, std::string_view path);

// Copies one message's body into temp and consumes the next separator. The line in front of the
// separator closes the message and is not copied. Gives the number of lines staged.
[[nodiscard]] std::uint64_t StageBody(TextFile& savedFolder, TextFile& temp);
