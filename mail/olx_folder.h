// An OLX saved folder (".sav") read message by message, split exactly where the converter splits
// it, but with every header line and every body line whole: nothing is cut at column 60 or at
// 255 characters. A body is found as a byte range, never held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mail/byte_file.h"
#include "mail/message.h"
#include "reading/message_header.h"

// Bounds on what one message's header keeps in memory; a longer header line, or more of them,
// are cut and the message says so.
inline constexpr std::size_t MaxHeaderLineKept = 16 * 1024;
inline constexpr std::size_t MaxHeaderBytesKept = 256 * 1024;

struct OlxFolder {
    ByteFile File;
    // Where the next message's header begins.
    std::uint64_t At = 0;
    // Where the separator line in front of it begins.
    std::uint64_t SeparatorAt = 0;
    // The folder holds a separator line at all.
    bool HasSeparator = false;
    std::uint32_t MessagesRead = 0;

    // The message read last as the converter takes it: the header record its header lines fill,
    // each cut to its first 255 characters; the bytes its body lines take in a block, each cut to
    // 255 characters and ended with CR LF; and its body lines longer than that, with where the
    // first begins.
    MessageHeader Converted;
    std::uint64_t ConvertedBodyBytes = 0;
    std::uint32_t LongBodyLines = 0;
    std::uint64_t FirstLongBodyLine = 0;
};

// Opens the folder and reads past everything in front of its first message.
[[nodiscard]] int OpenOlxFolder(std::string_view path, OlxFolder& folder);

// Reads the next message's header and finds its body; false at the end of the folder (or after
// a failed read: folder.File.Error tells).
[[nodiscard]] bool ReadOlxMessage(OlxFolder& folder, MailMessage& message);

// The value of a header line in front of its key's first use, or nullptr.
[[nodiscard]] const HeaderLine* FindHeader(const MailMessage& message, std::string_view key);
