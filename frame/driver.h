// The folder loop: every saved folder that the search found, converted in the order the search
// gives them, with one progress line each and a summary at the end.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "reading/message_header.h"
#include "runtime/text_file.h"

// Everything one run holds; the operations of a folder work on the parts they are given.
struct RunState {
    TextFile SavedFolderFile;
    TextFile MessageTextFile;
    TextFile IndexFile;
    TextFile TempFile;
    MessageHeader Header;
    std::uint16_t FolderCount = 0;
    std::uint16_t MessageCount = 0;
    std::uint16_t PriorCount = 0;
    std::uint64_t BodyLineCount = 0;
    std::int32_t MessageOffset = 0;
    // Every block written to the folder's ".cnf" so far is on the disk.
    bool TextOnDisk = true;
};

// A folder holds at most this many messages: its count line has five digits and 16 bits.
inline constexpr std::uint16_t MaxMessages = 65535;

// Adds the messages of folderDirectory + baseName + ".sav" to the folder's ".cnf" and ".idx".
// Gives true when messages were left over because the folder is full.
[[nodiscard]] bool ConvertFolder(RunState& run, std::string_view folderDirectory,
                                 std::string_view baseName);

// Converts the first entry and every further one of the search; ends the process.
[[noreturn]] void RunFolderLoop(RunState& run, std::string_view folderDirectory, HostSearch& search,
                                HostEntry entry);
