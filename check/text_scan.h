// A SPEED message text read where the counted entries point: each block measured once, its body
// only up to the next block, and the text between blocks that no entry points at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/findings.h"
#include "check/index_scan.h"
#include "mail/byte_file.h"

// Small, as there may be 65,535 of them.
struct TextBlock {
    std::uint64_t Offset = 0;
    // Where its counted lines end.
    std::uint64_t End = 0;
    // The header lines without the status character.
    std::uint64_t HeaderHash = 0;
    // The bytes [Offset + 1, End): the block without its status character.
    std::uint64_t FullHash = 0;
    // The eight header lines' bytes: the body begins behind them.
    std::uint32_t HeaderLength = 0;
    std::uint32_t LineCount = 0;
    // All its counted lines stand before the next block.
    bool Whole = false;
};

struct TextScan {
    // Where the text ends for the converter: at an end-of-file Ctrl-Z, or at the file's end.
    std::uint64_t End = 0;
    std::vector<TextBlock> Blocks;
};

struct TextScanOptions {
    // The message text and its index as the folder's path names them, for the findings: an
    // entry's finding stands at the entry.
    std::string Path;
    std::string IndexPath;
    CodePage Page = CodePage::Cp437;
    // Notes the blocks' and the gaps' soundness; without it only the blocks are measured.
    bool Soundness = true;
    // Hashes every block whole, for the reconversion question.
    bool FullHashes = false;
};

// Sets each entry's Block. other is a second reader of the same file, for comparing two places
// of it. Memory grows by one TextBlock per distinct block.
void ScanText(ByteFile& text, ByteFile& other, std::vector<CountedEntry>& entries,
              const TextScanOptions& options, TextScan& scan, std::vector<Finding>& findings);
