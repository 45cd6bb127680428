// Converted already? The counted entries of a SPEED pair, matched one by one with the messages of
// a saved folder: an entry holds a message when its block is the one the converter would write for
// it (the status character aside, which SPEED changes when a message is read) and its lines 2 to 5
// are the ones it would write. Each entry holds one message at most, so that two identical
// messages need an entry each.
#pragma once

#include <cstdint>
#include <vector>

#include "check/index_scan.h"
#include "check/text_scan.h"
#include "mail/byte_file.h"
#include "mail/message.h"
#include "reading/message_header.h"

struct MatchKey {
    std::uint64_t Key = 0;
    std::uint32_t Entry = 0;
    std::uint32_t Taken = 0;
};

struct PairMatch {
    ByteFile* Index = nullptr;
    ByteFile* Text = nullptr;
    const std::vector<CountedEntry>* Entries = nullptr;
    const std::vector<TextBlock>* Blocks = nullptr;
    // Per counted entry that points at a block: the hash of its block and its lines, and the
    // entry; sorted, so that equal ones stand together. The first of each run of equal keys
    // counts how many of the run are taken.
    std::vector<MatchKey> Keys;
    // The entry behind the one taken last.
    std::uint32_t Next = 0;
};

// The text scan must have hashed every block whole.
void StartPairMatch(ByteFile& index, ByteFile& text, const IndexScan& indexScan,
                    const TextScan& textScan, PairMatch& match);

// True when an entry not taken yet holds the message, which the converter takes as header with
// the body that message gives in sav; takes that entry. Every candidate is confirmed byte for
// byte, the block in the message text and the lines in the index.
[[nodiscard]] bool TakeMatch(PairMatch& match, ByteFile& sav, const MailMessage& message,
                             const MessageHeader& header);

// The size of the block the converter would write for the message, whose body lines take
// bodyBytes in it.
[[nodiscard]] std::uint64_t ConvertedBlockSize(const MailMessage& message,
                                               const MessageHeader& header,
                                               std::uint64_t bodyBytes);
