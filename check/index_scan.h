// A SPEED index read by the converter's own rules: the count line as it takes it, each cause that
// makes it refuse the index (error 4), the counted entries and what stands behind them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/findings.h"
#include "mail/byte_file.h"

inline constexpr std::uint32_t NoBlock = UINT32_MAX;
inline constexpr std::uint32_t NoOffset = UINT32_MAX;

// Small, as there may be 65,535 of them: an entry's number is its place among them, from 1.
struct CountedEntry {
    // Where its first line begins in the index.
    std::uint64_t At = 0;
    // Lines 2 to 5 (from, to, number, subject), each with CR LF.
    std::uint64_t LinesHash = 0;
    // The block offset its first line names, or NoOffset when that is no number (the converter
    // writes none past 2 GiB).
    std::uint32_t Offset = NoOffset;
    // The block it points at in the text scan, or NoBlock.
    std::uint32_t Block = NoBlock;
};

struct IndexScan {
    // The count line's first 255 characters, and whether the converter takes it: five characters
    // forming a number.
    std::string CountLine;
    bool CountReadable = false;
    std::int64_t CountValue = 0;
    // The count the converter goes on from: the number's low 16 bits.
    std::uint16_t Taken = 0;
    // The converter stops on this index with error 4.
    bool Refused = false;
    // The counted entries (every entry when the count line is not taken), in order.
    std::vector<CountedEntry> Entries;
    // Counted entries with all six lines: the entries above.
    std::uint64_t WholeEntries = 0;
};

struct IndexScanOptions {
    // The index as the folder's path names it, for the findings.
    std::string Path;
    CodePage Page = CodePage::Cp437;
    // Notes departures from what refolder writes and what SPEED hides, beside what stops the
    // converter.
    bool Soundness = true;
};

// Reads the whole index once; memory grows by one CountedEntry per counted entry.
void ScanIndex(ByteFile& index, const IndexScanOptions& options, IndexScan& scan,
               std::vector<Finding>& findings);
