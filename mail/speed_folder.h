// A SPEED folder read back: the index (".idx": a count line, then six lines per message) and
// the message text (".cnf": one block per message, found by the byte offset in its entry). The
// count line is judged as the converter judges it. Blocks are read where entries point, so a
// damaged index or text gives a problem per entry, never a wrong message.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/byte_file.h"
#include "mail/message.h"

inline constexpr std::size_t IndexEntryLines = 6;
// Status, conference number and name, board, date, time, reply-to, line count.
inline constexpr std::size_t BlockHeaderLines = 8;
// A line of an entry or of a block's header that runs on past this is no line SPEED writes.
inline constexpr std::uint64_t MaxFieldScan = 4096;
// The first bytes of a block's long-subject line.
inline constexpr std::string_view LongSubjectMark = "\xFF@SUBJECT:";

struct SpeedEntry {
    // Counted from 1, in the order the index holds them.
    std::uint32_t Number = 0;
    // Where its first line begins in the index.
    std::uint64_t At = 0;
    // Each line's first 255 characters.
    std::array<std::string, IndexEntryLines> Lines;
    // Fewer than six when the index ends inside the entry.
    std::size_t LinesRead = 0;
    bool LineTooLong = false;
};

struct SpeedFolder {
    std::string IndexPath;
    std::string TextPath;
    ByteFile Index;
    ByteFile Text;
    // No index, or an empty one: no entries, and no count line.
    bool IndexMissing = false;
    // No message text: every entry points past its end.
    bool TextMissing = false;
    // The count line's first 255 characters, and whether the converter takes it: exactly five
    // characters forming a number.
    std::string CountLine;
    bool CountReadable = false;
    std::uint16_t Count = 0;
    // Where the next entry begins.
    std::uint64_t At = 0;
    std::uint32_t EntriesRead = 0;
    // The header lines of the block read last, kept to reuse their storage.
    std::array<std::string, BlockHeaderLines> BlockLines;
};

// Opens the pair. A missing index or message text is no failure: it is read as empty.
[[nodiscard]] int OpenSpeedFolder(std::string_view indexPath, std::string_view textPath,
                                  SpeedFolder& folder);

// The next entry of the index; false at its end (or after a failed read). Lines from keepLines
// on are read past but left empty, for a reader that needs only the first.
[[nodiscard]] bool ReadSpeedEntry(SpeedFolder& folder, SpeedEntry& entry,
                                  std::size_t keepLines = IndexEntryLines);

// Reads the block an entry points at into message (its body as a range: lines from BodyBegin,
// not yet measured). False with the reason when the entry points at no readable block.
[[nodiscard]] bool ReadSpeedBlock(SpeedFolder& folder, const SpeedEntry& entry,
                                  MailMessage& message, std::string& problem);

// Walks the body by its line count to find where it ends, stopping at stopAt at the latest:
// sets BodyEnd and gives the lines found before it (fewer than BodyLines when the text or
// stopAt comes first).
[[nodiscard]] std::uint32_t MeasureSpeedBody(SpeedFolder& folder, MailMessage& message,
                                             std::uint64_t stopAt = UINT64_MAX);
