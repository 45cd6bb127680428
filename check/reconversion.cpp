#include "check/reconversion.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "check/stream_hash.h"
#include "check/text_reading.h"
#include "mail/body.h"
#include "runtime/numbers.h"
#include "writing/message_block.h"

namespace {

constexpr std::string_view LineEndBytes = "\r\n";

// Hands the block the converter would write for the message to sink, piece by piece, without its
// status character: its header lines, the long-subject line, and each body line cut to 255
// characters with CR LF.
template <typename Sink>
bool EmitBlock(ByteFile& sav, const MailMessage& message, const MessageHeader& header,
               Sink&& sink) {
    std::string line = BlockHeaderLines(header, message.BodyLines);
    if (header.HasLongSubject) {
        line += LongSubjectLine(header);
        line += LineEndBytes;
    }
    if (!sink(std::string_view(line).substr(1))) return false;
    // Each body line goes out whole, as it is kept: at most 255 characters and its line end.
    line.clear();
    BodyCursor cursor = StartBody(message);
    LinePiece piece;
    std::uint64_t inLine = 0;
    while (NextBodyPiece(sav, cursor, piece)) {
        if (inLine < MaxTextLength) {
            line += piece.Bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(
                                              piece.Bytes.size(), MaxTextLength - inLine)));
        }
        inLine += piece.Bytes.size();
        if (piece.LineEnds) {
            line += LineEndBytes;
            if (!sink(std::string_view(line))) return false;
            line.clear();
            inLine = 0;
        }
    }
    return sav.Error == 0;
}

std::uint64_t EntryLinesHash(const MessageHeader& header) {
    const std::array<std::string_view, LinesPerEntry> lines = EntryLines(header, "");
    StreamHash hash;
    for (std::size_t i = 1; i < LinesPerEntry - 1; ++i) {
        HashBytes(hash, lines[i]);
        HashBytes(hash, LineEndBytes);
    }
    return HashValue(hash);
}

// The entry's lines 2 to 5 against the ones the converter would write.
bool SameLines(PairMatch& match, const MessageHeader& header, const CountedEntry& entry) {
    const std::array<std::string_view, LinesPerEntry> lines = EntryLines(header, "");
    std::uint64_t pos = entry.At;
    TextLine line;
    std::string text;
    for (std::size_t i = 0; i < LinesPerEntry - 1; ++i) {
        if (!NextTextLine(*match.Index, pos, line, &text, MaxTextLength)) return false;
        if (i > 0 && text != lines[i]) return false;
        pos = line.Next;
    }
    return true;
}

// Compares what it is handed with a block of the message text, from its second byte on.
struct BlockComparer {
    ByteFile& Text;
    const TextBlock& Block;
    std::uint64_t At = Block.Offset + 1;
    bool Same = true;

    void Take(std::string_view piece) {
        if (!Same) return;
        Same = At + piece.size() <= Block.End && SameBytesAt(Text, At, piece);
        At += piece.size();
    }
    [[nodiscard]] bool Whole() const { return Same && At == Block.End; }
};

// The message's block and lines against the entry's, byte for byte.
bool Confirm(PairMatch& match, ByteFile& sav, const MailMessage& message,
             const MessageHeader& header, const CountedEntry& entry) {
    BlockComparer block{*match.Text, (*match.Blocks)[entry.Block]};
    return EmitBlock(sav, message, header,
                     [&block](std::string_view piece) {
                         block.Take(piece);
                         return block.Same;
                     }) &&
           block.Whole() && SameLines(match, header, entry);
}

}  // namespace

void StartPairMatch(ByteFile& index, ByteFile& text, const IndexScan& indexScan,
                    const TextScan& textScan, PairMatch& match) {
    match = PairMatch{};
    match.Index = &index;
    match.Text = &text;
    match.Entries = &indexScan.Entries;
    match.Blocks = &textScan.Blocks;
    match.Keys.reserve(static_cast<std::size_t>(
        std::count_if(indexScan.Entries.begin(), indexScan.Entries.end(),
                      [](const CountedEntry& entry) { return entry.Block != NoBlock; })));
    for (std::uint32_t i = 0; i < indexScan.Entries.size(); ++i) {
        const CountedEntry& entry = indexScan.Entries[i];
        if (entry.Block == NoBlock) continue;
        match.Keys.push_back(
            {CombineHashes(textScan.Blocks[entry.Block].FullHash, entry.LinesHash), i, 0});
    }
    std::sort(match.Keys.begin(), match.Keys.end(), [](const MatchKey& a, const MatchKey& b) {
        return a.Key != b.Key ? a.Key < b.Key : a.Entry < b.Entry;
    });
}

bool TakeMatch(PairMatch& match, ByteFile& sav, const MailMessage& message,
               const MessageHeader& header) {
    if (match.Keys.empty()) return false;
    // Messages mostly stand in the pair in their own order: the entry behind the one taken last
    // is compared byte for byte while the message is hashed, which spares a second reading.
    const std::vector<CountedEntry>& entries = *match.Entries;
    const bool guessed = match.Next < entries.size() && entries[match.Next].Block != NoBlock;
    const TextBlock& guessedBlock = (*match.Blocks)[guessed ? entries[match.Next].Block : 0];
    BlockComparer guess{*match.Text, guessedBlock};
    guess.Same = guessed;
    StreamHash block;
    if (!EmitBlock(sav, message, header, [&block, &guess](std::string_view piece) {
            HashBytes(block, piece);
            guess.Take(piece);
            return true;
        })) {
        return false;
    }
    const bool sameAsGuess = guess.Whole() && SameLines(match, header, entries[match.Next]);
    const std::uint64_t key = CombineHashes(HashValue(block), EntryLinesHash(header));
    const auto first =
        std::lower_bound(match.Keys.begin(), match.Keys.end(), key,
                         [](const MatchKey& a, std::uint64_t wanted) { return a.Key < wanted; });
    if (first == match.Keys.end() || first->Key != key) return false;
    const auto run = static_cast<std::size_t>(first - match.Keys.begin());
    const std::size_t taken = first->Taken;
    // The run's entries are taken in order; one that fails the comparison (two blocks of the same
    // hash) is passed over, and the next is tried.
    for (int pass = sameAsGuess ? 0 : 1; pass < 2; ++pass) {
        for (std::size_t i = run + taken; i < match.Keys.size() && match.Keys[i].Key == key; ++i) {
            const std::uint32_t entry = match.Keys[i].Entry;
            if (pass == 0 ? entry != match.Next
                          : !Confirm(match, sav, message, header, entries[entry])) {
                continue;
            }
            std::swap(match.Keys[i].Entry, match.Keys[run + taken].Entry);
            ++match.Keys[run].Taken;
            match.Next = entry + 1;
            return true;
        }
    }
    return false;
}

std::uint64_t ConvertedBlockSize(const MailMessage& message, const MessageHeader& header,
                                 std::uint64_t bodyBytes) {
    constexpr std::uint64_t LongSubjectBytes = 71 + 2;
    return BlockHeaderLines(header, message.BodyLines).size() +
           (header.HasLongSubject ? LongSubjectBytes : 0) + bodyBytes;
}
