/*
 * Walks a SPEED index line by line and collects its counted entries, noting what the converter
 * would refuse on the way. ScanIndex reads the count line first, as it decides how many lines
 * count, then goes through the index again from the start. ReadsBack tests each counted line until
 * the first cause of refusal, and FinishEntry turns each full set of six lines into a
 * CountedEntry. A refusal does not end the walk, so the entries are collected all the same. The
 * blocks they point at are left as NoBlock.
 */
#include "check/index_scan.h"

#include <array>
#include <limits>

#include "check/stream_hash.h"
#include "check/text_reading.h"
#include "runtime/numbers.h"
#include "writing/message_block.h"

namespace {

constexpr std::size_t CountLineLength = 5;
constexpr std::uint64_t MaxCount = 65535;
// Stands for no limit: with a count line that is unreadable or negative, every line after it
// belongs to a counted entry.
constexpr std::uint64_t AllLines = std::numeric_limits<std::uint64_t>::max();

// The widths refolder writes an entry's lines in; 0 for the offset, which has none.
constexpr std::array<std::size_t, LinesPerEntry> FieldWidths = {0, 25, 25, 7, 25, 2};
constexpr std::array<std::string_view, LinesPerEntry> FieldNames = {
    "the offset", "From", "To", "Number", "Subject", "the last line"};

// The entry being gathered, reused from one to the next. Lines is 0 between entries, so any other
// value at the end of the index means it stopped inside an entry. Texts are read with a limit of
// 255 characters, while Lengths hold the length of the line itself.
struct PendingEntry {
    std::uint64_t At = 0;
    std::size_t Lines = 0;
    std::array<std::string, LinesPerEntry> Texts;
    std::array<std::uint64_t, LinesPerEntry> Begins{};
    std::array<std::uint64_t, LinesPerEntry> Lengths{};
};

std::string EntryName(std::uint64_t number) {
    return "entry " + std::to_string(number);
}

// What makes the converter's line-by-line copy of the index give back other bytes: false with
// the finding noted.
bool ReadsBack(const TextLine& line, std::uint64_t end, const IndexScanOptions& options,
               std::vector<Finding>& findings) {
    const std::uint64_t stop = line.Begin + line.Length;
    // A Ctrl-Z standing exactly at the end is accepted; only one with more of the index behind it
    // is a cause.
    if (line.AtCtrlZ && stop < end) {
        NoteAt(findings, FindingKind::IndexCtrlZ, options.Path, stop,
               "a Ctrl-Z before the index's end: the converter refuses the index (error 4)");
        return false;
    }
    // A line of 255 characters passes, one of 256 does not.
    if (line.Length > MaxTextLength) {
        NoteAt(findings, FindingKind::IndexLongLine, options.Path, line.Begin,
               "a line of " + std::to_string(line.Length) +
                   " characters, more than 255: the converter refuses the index (error 4)");
        return false;
    }
    if (line.End == LineEnd::Cr) {
        NoteAt(findings, FindingKind::IndexLoneCr, options.Path, stop,
               "a CR without an LF behind it: the converter refuses the index (error 4)");
        return false;
    }
    // An empty piece without a line end is just the end of the index, not a line cut short.
    if (line.End == LineEnd::None && line.Length > 0) {
        NoteAt(findings, FindingKind::IndexNoLineEnd, options.Path, line.Begin,
               "the index's last line has no CR LF: the converter refuses the index (error 4)");
        return false;
    }
    return true;
}

// Expects all six lines in pending. Soundness changes only what is noted, not the entry that is
// stored.
void FinishEntry(const PendingEntry& pending, std::uint32_t number, const IndexScanOptions& options,
                 IndexScan& scan, std::vector<Finding>& findings) {
    CountedEntry entry;
    entry.At = pending.At;
    const NumberResult offset = ReadNumber(pending.Texts[0]);
    // An unreadable or negative offset leaves NoOffset in the entry.
    if (offset.Code == 0 && offset.Value >= 0) {
        entry.Offset = static_cast<std::uint32_t>(offset.Value);
    } else if (options.Soundness) {
        if (Finding* finding = NoteFirst(findings, FindingKind::OffsetNotNumber)) {
            finding->File = options.Path;
            finding->HasOffset = true;
            finding->Offset = pending.Begins[0];
            finding->Text = EntryName(number) + ": its offset " +
                            Quoted(options.Page, pending.Texts[0]) +
                            " is no number: SPEED cannot find its message";
        }
    }
    StreamHash lines;
    for (std::size_t i = 1; i < LinesPerEntry - 1; ++i) {
        HashBytes(lines, pending.Texts[i]);
        HashBytes(lines, "\r\n");
    }
    entry.LinesHash = HashValue(lines);
    if (options.Soundness) {
        for (std::size_t i = 0; i < LinesPerEntry; ++i) {
            // An offset must match its own number written back without padding; NoOffset passes,
            // as it has its own finding above. The last line must be "Y " exactly. The four lines
            // between are judged by width alone, so a From line of 24 characters is noted and one
            // of 25 passes, whatever it says.
            const bool asWritten =
                i == 0 ? entry.Offset == NoOffset ||
                             FormatNumber(static_cast<std::int64_t>(entry.Offset), 0) ==
                                 pending.Texts[0]
                : i == LinesPerEntry - 1 ? pending.Texts[i] == "Y " && pending.Lengths[i] == 2
                                         : pending.Lengths[i] == FieldWidths[i];
            if (asWritten) continue;
            if (Finding* finding = NoteFirst(findings, FindingKind::EntryForm)) {
                finding->File = options.Path;
                finding->HasOffset = true;
                finding->Offset = pending.Begins[i];
                finding->Text = EntryName(number) + ": " + std::string(FieldNames[i]) + " " +
                                Quoted(options.Page, pending.Texts[i]) +
                                " is not as refolder writes it";
                if (i > 0 && i < LinesPerEntry - 1) {
                    finding->Text += " (" + std::to_string(FieldWidths[i]) + " characters wide)";
                }
            }
            // Only the first departing line of an entry is looked at.
            break;
        }
    }
    // Stored even without a usable offset, so that an entry's place in the list stays its number
    // less one.
    scan.Entries.push_back(entry);
}

}  // namespace

void ScanIndex(ByteFile& index, const IndexScanOptions& options, IndexScan& scan,
               std::vector<Finding>& findings) {
    scan = IndexScan{};
    const std::uint64_t end = AppendEnd(index);
    TextLine line;
    std::string text;
    (void)NextTextLine(index, 0, line, &scan.CountLine, MaxTextLength);
    const NumberResult count = ReadNumber(scan.CountLine);
    // Both conditions are needed: "12" is a number but not five characters long, so it is refused.
    scan.CountReadable = scan.CountLine.size() == CountLineLength && count.Code == 0;
    std::uint64_t countedLines = AllLines;
    if (!scan.CountReadable) {
        scan.Refused = true;
        NoteAt(findings, FindingKind::CountRefused, options.Path, 0,
               "the count line " + Quoted(options.Page, scan.CountLine) +
                   " is not five characters forming a number: the converter refuses the index "
                   "(error 4)");
    } else {
        scan.CountValue = count.Value;
        // Keeps the low 16 bits: "70000" is taken as 70000 - 65536 = 4464.
        scan.Taken = static_cast<std::uint16_t>(count.Value);
        if (count.Value >= 0) {
            countedLines = 1 + LinesPerEntry * static_cast<std::uint64_t>(count.Value);
            // Six lines with CR LF take at least 12 bytes, so the index's size caps the
            // reservation: a count of 65535 in an index of 1200 bytes reserves room for 101
            // entries.
            scan.Entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                static_cast<std::uint64_t>(count.Value), index.Size / 12 + 1)));
        }
        if (count.Value < 0 || static_cast<std::uint64_t>(count.Value) > MaxCount) {
            NoteAt(findings, FindingKind::CountWraps, options.Path, 0,
                   "the count line " + Quoted(options.Page, scan.CountLine) +
                       " is no count an index can hold: the converter takes it as " +
                       std::to_string(scan.Taken));
        } else if (options.Soundness && scan.CountLine != ZeroPad(scan.Taken, CountLineLength)) {
            // A count within range but written otherwise, such as "+0003" for "00003".
            NoteAt(findings, FindingKind::CountForm, options.Path, 0,
                   "the count line " + Quoted(options.Page, scan.CountLine) +
                       " is not as refolder writes it (" + ZeroPad(scan.Taken, CountLineLength) +
                       "); the converter takes it as " + std::to_string(scan.Taken));
        }
        // Tests the wrapped count, so a count of -1 ends up here as well as 65535.
        if (scan.Taken == MaxCount) {
            NoteAt(findings, FindingKind::FolderFull, options.Path, 0,
                   "the folder is full: the converter takes the count as 65535 and adds no message "
                   "(error 8)");
        }
    }

    // Line 0 is the count line; entries begin at line 1, six lines each.
    std::uint64_t lineNumber = 0;
    // Goes false at the first cause of refusal, so the index gets one such finding; it starts
    // false when the count line has already been refused.
    bool checking = scan.CountReadable;
    PendingEntry pending;
    std::uint32_t entryNumber = 0;
    std::uint64_t wholeBeyond = 0;
    std::uint64_t linesBeyond = 0;
    std::uint64_t beyondAt = 0;
    std::uint64_t at = 0;
    for (;;) {
        const bool counted = lineNumber < countedLines;
        if (!NextTextLine(index, at, line, &text, MaxTextLength)) {
            // A Ctrl-Z right at a line's start ends the text before the converter's copy would.
            if (checking && counted && !ReadsBack(line, end, options, findings))
                scan.Refused = true;
            break;
        }
        if (checking && counted && !ReadsBack(line, end, options, findings)) {
            checking = false;
            scan.Refused = true;
        }
        if (lineNumber > 0) {
            const std::size_t field = (lineNumber - 1) % LinesPerEntry;
            if (counted) {
                if (field == 0) {
                    pending.At = line.Begin;
                    // Counted at the first line rather than the last, so an entry cut short has a
                    // number for its finding too.
                    ++entryNumber;
                }
                pending.Texts[field] = text;
                pending.Begins[field] = line.Begin;
                pending.Lengths[field] = line.Length;
                pending.Lines = field + 1;
                if (pending.Lines == LinesPerEntry) {
                    FinishEntry(pending, entryNumber, options, scan, findings);
                    ++scan.WholeEntries;
                    // Must go back to 0 here, or the last whole entry would be reported as cut.
                    pending.Lines = 0;
                }
            } else {
                // The old value is tested, so beyondAt keeps the start of the first line behind
                // the count.
                if (linesBeyond++ == 0) beyondAt = line.Begin;
                // The counted lines end on a whole entry, so fields behind them still line up and
                // a sixth line closes one more entry.
                if (field == LinesPerEntry - 1) ++wholeBeyond;
            }
        }
        ++lineNumber;
        at = line.Next;
        // Without a line end nothing can follow, so the walk is over.
        if (line.End == LineEnd::None) break;
    }
    // The entries and the refusal are complete by now; what follows only adds findings.
    if (!options.Soundness) return;
    // A cut entry already explains why the index holds fewer entries than the count says, so only
    // one of these two is noted.
    if (pending.Lines > 0) {
        NoteAt(findings, FindingKind::EntryCut, options.Path, pending.At,
               EntryName(entryNumber) + " has " + std::to_string(pending.Lines) +
                   " of its six lines: the index ends inside it");
    } else if (scan.CountReadable && scan.CountValue >= 0 &&
               scan.WholeEntries < static_cast<std::uint64_t>(scan.CountValue)) {
        NoteAt(findings, FindingKind::CountAboveEntries, options.Path, 0,
               "the count says " + std::to_string(scan.CountValue) + ", the index holds " +
                   std::to_string(scan.WholeEntries) + " entries");
    }
    if (linesBeyond > 0) {
        // With 8 lines behind the count, one entry is whole and two lines are left over, so the
        // text speaks of one entry and part of one more.
        const bool partial = linesBeyond % LinesPerEntry != 0;
        NoteAt(findings, FindingKind::EntriesBeyondCount, options.Path, beyondAt,
               std::to_string(wholeBeyond) +
                   (wholeBeyond == 1 ? " entry stands" : " entries stand") +
                   " behind the count of " + std::to_string(scan.CountValue) +
                   (partial ? ", and part of one more" : "") +
                   ": SPEED does not show them, and the next conversion cuts them off");
    }
}
