/*
 * Measures the message blocks that the index entries point at, then explains the text that lies
 * between them. ScanText sorts the offsets and goes along the text once, walking each block's
 * lines up to the next block and noting the gaps that no block covers. Only when all blocks are
 * measured does Gaps go through those gaps, since it compares their text with whole blocks from
 * anywhere in the file. A gap's text is reported as a copy, an orphan block, extra lines or stray
 * bytes.
 */
#include "check/text_scan.h"

#include <algorithm>
#include <array>
#include <utility>

#include "check/stream_hash.h"
#include "check/text_reading.h"
#include "mail/speed_folder.h"
#include "runtime/numbers.h"

namespace {

constexpr std::size_t HeaderLineCount = 8;
// Copies of a counted block are looked for among this many counted blocks of the same header.
constexpr std::size_t MaxCandidates = 4;
// A copy cut short may end a few bytes before the next block seems to begin, when the bytes the
// copy lacks begin like a block ("·A" and its line end).
constexpr std::uint64_t MaxBackOff = 4;

// What ReadHead found: where the body begins, the line count the last header line states, and the
// hash of the header without its first byte. It is filled only when the whole header was accepted.
struct BlockHead {
    std::uint64_t BodyAt = 0;
    std::uint64_t LineCount = 0;
    std::uint64_t HeaderHash = 0;
};

// A failed read is not reported here: value is then the hash of the bytes read up to that point.
void HashRange(ByteFile& text, std::uint64_t from, std::uint64_t to, std::uint64_t& value) {
    StreamHash hash;
    (void)ForEachPiece(text, from, to, [&hash](std::string_view piece) { HashBytes(hash, piece); });
    value = HashValue(hash);
}

// The eight header lines of a block at at, none running past limit: a status line of two
// characters, three lines that begin with ":", and a line count.
bool ReadHead(ByteFile& text, std::uint64_t at, std::uint64_t limit, BlockHead& head) {
    std::array<std::string, HeaderLineCount> lines;
    std::uint64_t pos = at;
    for (std::size_t i = 0; i < HeaderLineCount; ++i) {
        TextLine line;
        // Both bounds matter: MaxFieldScan keeps text without line ends from being read on and on,
        // and limit keeps a header from borrowing lines that lie behind the stretch looked at.
        if (!NextTextLine(text, pos, line, &lines[i], MaxTextLength, MaxFieldScan) ||
            line.TooLong || line.Next > limit) {
            return false;
        }
        if (i == 0 && line.Length != 2) return false;
        if (i >= 1 && i <= 3 && (lines[i].empty() || lines[i][0] != ':')) return false;
        pos = line.Next;
    }
    const NumberResult count = ReadNumber(lines[HeaderLineCount - 1]);
    // A negative count must be refused before the cast, which would turn it into a huge number of
    // lines.
    if (count.Code != 0 || count.Value < 0) return false;
    head.BodyAt = pos;
    head.LineCount = static_cast<std::uint64_t>(count.Value);
    // Begins one byte in, so that blocks that differ only in their status character get the same
    // hash.
    HashRange(text, at + 1, pos, head.HeaderHash);
    return true;
}

// Walks up to count lines from at, none beginning at or past stop; gives how many there were.
std::uint64_t WalkLines(ByteFile& text, std::uint64_t at, std::uint64_t count, std::uint64_t stop,
                        std::uint64_t& end) {
    return SkipLines(text, at, count, stop, end);
}

std::string At(std::uint64_t offset) {
    return "byte " + std::to_string(offset);
}

// Looks through the gaps with everything ScanText has gathered. Blocks must not change meanwhile,
// and ByHeader must be sorted before the first Scan, as CopyAt searches it by halves. Text and
// Other are two readers of one file, so that two places can be compared without reloading one
// window back and forth.
struct Gaps {
    ByteFile& Text;
    ByteFile& Other;
    const TextScanOptions& Options;
    const std::vector<TextBlock>& Blocks;
    std::vector<Finding>& Findings;
    // Whole counted blocks by their header hash.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> ByHeader;

    void Copy(std::uint64_t at, const TextBlock& of, bool part) {
        if (Finding* finding = NoteFirst(Findings, FindingKind::OrphanCopies)) {
            finding->File = Options.Path;
            finding->HasOffset = true;
            finding->Offset = at;
            finding->Text = std::string(part ? "part of a copy" : "a copy") +
                            " of the counted block at " + At(of.Offset) +
                            ", which no entry points at, as a stopped run leaves them";
        }
    }

    // The length of the copy of a counted block at at, or 0.
    std::uint64_t CopyAt(std::uint64_t at, std::uint64_t limit, const BlockHead& head) {
        // Only the hashes are compared, so the 0 beside the one looked for has no effect.
        auto [from, to] =
            std::equal_range(ByHeader.begin(), ByHeader.end(),
                             std::pair<std::uint64_t, std::uint32_t>(head.HeaderHash, 0),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        const std::uint64_t headLength = head.BodyAt - at;
        // Many blocks may share a header, and each try may read a whole block, so the tries are
        // bounded.
        for (std::size_t tried = 0; from != to && tried < MaxCandidates; ++from, ++tried) {
            const TextBlock& candidate = Blocks[from->second];
            const std::uint64_t length = candidate.End - candidate.Offset;
            // Never compares past the gap's end, even when the candidate is longer than what is
            // left.
            const std::uint64_t room = std::min(length, limit - at);
            // The status byte is taken as equal without a look, hence the 1 in front and the room
            // less one.
            const std::uint64_t same =
                1 + CommonLength(Text, at + 1, Other, candidate.Offset + 1, room - 1);
            if (same == length) {
                Copy(at, candidate, false);
                return length;
            }
            // Equal hashes but unequal headers: not a copy of this candidate.
            if (same < headLength) continue;
            // Equal right up to the gap's end: the copy was cut there, where a counted block or
            // the text's end follows.
            if (at + same == limit) {
                Copy(at, candidate, true);
                return same;
            }
            // A cut copy may be followed by another block whose first bytes happen to match those
            // the copy lacks. With the copy at 1000, the next block at 1500 and four such bytes,
            // same is 504; stepping back from 1504 finds the header at 1500, and the copy's length
            // is 500. At least one body byte must remain.
            for (std::uint64_t back = 0; back <= MaxBackOff && same - back > headLength; ++back) {
                BlockHead next;
                if (ReadHead(Text, at + same - back, limit, next)) {
                    Copy(at, candidate, true);
                    return same - back;
                }
            }
        }
        return 0;
    }

    // Lines that a counted block's count leaves out, standing right behind it.
    void ExtraLines(std::uint32_t behind, std::uint64_t to) {
        if (Finding* finding = NoteFirst(Findings, FindingKind::BlockLineCount)) {
            const TextBlock& block = Blocks[behind];
            finding->File = Options.Path;
            finding->HasOffset = true;
            finding->Offset = block.Offset;
            finding->Text = "the block at " + At(block.Offset) + " counts " +
                            std::to_string(block.LineCount) +
                            " lines; more text stands behind them, up to " + At(to);
        }
    }

    void Stray(std::uint64_t at, std::uint64_t to) {
        if (Finding* finding = NoteFirst(Findings, FindingKind::StrayText)) {
            finding->File = Options.Path;
            finding->HasOffset = true;
            finding->Offset = at;
            finding->Text = std::to_string(to - at) + " bytes at " + At(at) +
                            " that no entry points at are no message block";
        }
    }

    // The text from from to to, which no counted block holds; behind is the counted block right
    // in front of it, or NoBlock.
    void Scan(std::uint64_t from, std::uint64_t to, std::uint32_t behind) {
        std::uint64_t at = from;
        while (at < to) {
            BlockHead head;
            if (!ReadHead(Text, at, to, head)) {
                // Without a header there is no telling where a next block begins, so the rest of
                // the gap becomes one finding. Directly behind a counted block it is taken for
                // lines its count leaves out, elsewhere for stray text.
                if (at == from && behind != NoBlock) {
                    ExtraLines(behind, to);
                } else {
                    Stray(at, to);
                }
                return;
            }
            if (const std::uint64_t copy = CopyAt(at, to, head); copy != 0) {
                at += copy;
                continue;
            }
            if (Finding* finding = NoteFirst(Findings, FindingKind::OrphanBlocks)) {
                finding->File = Options.Path;
                finding->HasOffset = true;
                finding->Offset = at;
                finding->Text = "no entry points at the block at " + At(at) +
                                ": SPEED does not show its message";
            }
            // The block's own count says how far it reaches; its last line may run past the gap's
            // end, which ends the loop.
            std::uint64_t end = 0;
            (void)WalkLines(Text, head.BodyAt, head.LineCount, to, end);
            at = std::max(end, head.BodyAt);
        }
    }
};

}  // namespace

// The blocks come out in the order of the text, one for each distinct offset with a readable
// header. An entry without an offset, or whose offset has no block, keeps the Block it came with.
// Without Soundness the work ends once the blocks are measured, and nothing is added to findings.
void ScanText(ByteFile& text, ByteFile& other, std::vector<CountedEntry>& entries,
              const TextScanOptions& options, TextScan& scan, std::vector<Finding>& findings) {
    scan = TextScan{};
    scan.End = AppendEnd(text);

    // Each distinct offset once, in the order of the text; entries are named by their place.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> refs;
    refs.reserve(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Offset != NoOffset) refs.emplace_back(entries[i].Offset, i);
    }
    // Entries with the same offset come to stand together, the lowest place first; the grouping
    // below depends on it.
    std::sort(refs.begin(), refs.end());
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        if (i == 0 || refs[i].first != refs[i - 1].first) ++distinct;
    }
    // Offsets without a block only make this too large, so Blocks never has to grow and move.
    scan.Blocks.reserve(distinct);

    // One pass along the text: the block in front of each distinct offset is walked up to it,
    // then the offset's header is read, so that each byte is read once and in order, and no block
    // is walked past the next one that begins.
    struct Gap {
        std::uint64_t From = 0;
        std::uint64_t To = 0;
        std::uint32_t Behind = NoBlock;
    };
    std::vector<Gap> gaps;
    // Text below covered lies in a finished block or a noted gap; last is the block that reaches
    // up to it. Both change only in finish.
    std::uint64_t covered = 0;
    std::uint32_t last = NoBlock;
    // How far the newest block has been walked and how many of its lines were met; walk moves them
    // on, finish reads them, and each new block sets them afresh.
    std::uint64_t walkAt = 0;
    std::uint64_t found = 0;
    // May be called several times for one block and goes on where it stopped. If a block counts 10
    // lines and a bad offset lies behind the sixth, the first call finds 6 and the next one looks
    // for the other 4.
    const auto walk = [&](std::uint64_t stop) {
        if (scan.Blocks.empty()) return;
        const TextBlock& block = scan.Blocks.back();
        if (found < block.LineCount && walkAt < stop) {
            found += WalkLines(text, walkAt, block.LineCount - found, stop, walkAt);
        }
    };
    // The block walked last is done: stop is where the next block begins, or the text's end.
    const auto finish = [&](std::uint64_t stop) {
        if (scan.Blocks.empty()) return;
        const auto index = static_cast<std::uint32_t>(scan.Blocks.size() - 1);
        TextBlock& block = scan.Blocks.back();
        block.End = walkAt;
        // Having all lines is not enough. If the last one begins at 990 and ends at 1010 while the
        // next block begins at 1000, the count is met, but End lies past stop and the block is not
        // whole.
        block.Whole = found == block.LineCount && block.End <= stop;
        if (options.FullHashes) HashRange(text, block.Offset + 1, block.End, block.FullHash);
        // Must come before covered moves: with covered at 500 and a block at 600, the gap is 500
        // to 600, behind the block that ended at 500.
        if (block.Offset > covered) gaps.push_back({covered, block.Offset, last});
        // A block that ends inside the reach of an earlier one must not pull covered back, or text
        // already held would be noted as a gap.
        if (block.End >= covered) {
            covered = block.End;
            last = index;
        }
        if (!options.Soundness || block.Whole) return;
        if (Finding* finding = NoteFirst(findings, FindingKind::BlockLineCount)) {
            finding->File = options.Path;
            finding->HasOffset = true;
            finding->Offset = block.Offset;
            const std::string where =
                stop == scan.End ? "the message text ends" : "the next block, at " + At(stop);
            finding->Text = "the block at " + At(block.Offset) + " counts " +
                            std::to_string(block.LineCount) + " lines; " +
                            (block.End > stop ? "they run on into " + where
                                              : std::to_string(found) + " stand before " + where);
        }
    };
    for (std::size_t i = 0; i < refs.size();) {
        const std::uint64_t offset = refs[i].first;
        std::size_t j = i;
        while (j < refs.size() && refs[j].first == offset) ++j;
        // Walked before the header is read, to keep the reads going forward. The block in front
        // stays open until a header is really found here.
        walk(offset);
        BlockHead head;
        if (offset < scan.End && ReadHead(text, offset, scan.End, head)) {
            // Has to run before the new block is added, because it works on the last one in
            // Blocks.
            finish(offset);
            const auto index = static_cast<std::uint32_t>(scan.Blocks.size());
            TextBlock& block = scan.Blocks.emplace_back();
            block.Offset = offset;
            block.HeaderLength = static_cast<std::uint32_t>(head.BodyAt - offset);
            block.LineCount = static_cast<std::uint32_t>(head.LineCount);
            block.HeaderHash = head.HeaderHash;
            walkAt = head.BodyAt;
            found = 0;
            for (std::size_t k = i; k < j; ++k) entries[refs[k].second].Block = index;
            // Each further entry is paired with the first of its group, so three entries on one
            // block make two calls. Places count from 0 and the messages from 1.
            for (std::size_t k = i + 1; options.Soundness && k < j; ++k) {
                if (Finding* finding = NoteFirst(findings, FindingKind::SharedBlock)) {
                    finding->File = options.IndexPath;
                    finding->HasOffset = true;
                    finding->Offset = entries[refs[k].second].At;
                    finding->Text = "entries " + std::to_string(refs[i].second + 1) + " and " +
                                    std::to_string(refs[k].second + 1) + " point at the same block";
                }
            }
        } else if (options.Soundness) {
            // The block in front is not finished here: an offset into the middle of its body must
            // not cut it short.
            const FindingKind kind =
                offset < scan.End ? FindingKind::OffsetNotBlock : FindingKind::OffsetPastEnd;
            for (std::size_t k = i; k < j; ++k) {
                if (Finding* finding = NoteFirst(findings, kind)) {
                    finding->File = options.IndexPath;
                    finding->HasOffset = true;
                    finding->Offset = entries[refs[k].second].At;
                    finding->Text =
                        "entry " + std::to_string(refs[k].second + 1) + " points at " + At(offset) +
                        (kind == FindingKind::OffsetNotBlock
                             ? ", where no block begins"
                             : ", past the end of the message text (" + At(scan.End) + ")");
                }
            }
        }
        i = j;
    }
    // No further offset closes the last block, so the text's end does. Without any block both
    // calls do nothing.
    walk(scan.End);
    finish(scan.End);
    refs = {};
    // The text behind the last block; when no block was found, covered is still 0 and the whole
    // text is one gap.
    if (scan.End > covered) gaps.push_back({covered, scan.End, last});
    if (!options.Soundness || gaps.empty()) return;

    Gaps scanner{text, other, options, scan.Blocks, findings, {}};
    for (std::uint32_t i = 0; i < scan.Blocks.size(); ++i) {
        // A block that is not whole has no reliable end, so copies are not measured against it.
        if (scan.Blocks[i].Whole) scanner.ByHeader.emplace_back(scan.Blocks[i].HeaderHash, i);
    }
    std::sort(scanner.ByHeader.begin(), scanner.ByHeader.end());
    for (const Gap& gap : gaps) scanner.Scan(gap.From, gap.To, gap.Behind);
}
