/*
 * Checks one mail folder by reading it the way the converter would, and adds what it finds to the
 * caller's report. CheckSpeedFolder scans a pair of index and message text: the index first, since
 * its entries are what the text is then compared with. CheckOlxFolder reads a saved folder message
 * by message, follows how full the pair beside it would get, and counts how many messages the pair
 * already holds. Both note findings on the folder's files before they open anything, and both
 * return early when a read fails, so no later result rests on a file read in part.
 */
#include "check/folder_check.h"

#include <algorithm>
#include <limits>

#include "check/folder_files.h"
#include "check/index_scan.h"
#include "check/reconversion.h"
#include "check/text_reading.h"
#include "check/text_scan.h"
#include "host/today.h"
#include "mail/byte_file.h"
#include "mail/speed_folder.h"
#include "mail/olx_folder.h"
#include "runtime/numbers.h"

namespace {

// Offsets into a message text are signed 32-bit: the converter adds nothing to a larger file.
constexpr std::uint64_t MaxTextSize = std::numeric_limits<std::int32_t>::max();
// Less room than this before that limit is worth a word.
constexpr std::uint64_t NearLimit = std::uint64_t{64} << 20U;
// The last count that still fits: a folder may reach 65535 messages, and the one that would make
// it 65536 is where the converter stops.
constexpr std::uint64_t MaxMessages = 65535;
// A header line is read up to this column.
constexpr std::size_t LastValueColumn = 60;

// One finding standing for more places.
void AddPlaces(std::vector<Finding>& findings, FindingKind kind, std::uint64_t places) {
    // Does nothing when the list has no finding of the kind, so NoteFirst has to come before it.
    // NoteFirst already counts one place, which is why callers pass one less: for three long body
    // lines in a message it counts one and this adds two.
    for (Finding& finding : findings) {
        if (finding.Kind == kind) finding.Count += places;
    }
}

// The error stays in the file object, so this can be asked after a whole scan as well as after an
// open. It adds a finding each time it is called on a failed file; callers take care to ask once
// per failure.
bool Unreadable(const ByteFile& file, std::vector<Finding>& findings) {
    if (file.Error == 0) return false;
    NoteAt(findings, FindingKind::Unreadable, file.Path, file.ErrorOffset,
           "cannot read it: " + HostPathErrorText(file.Error));
    return true;
}

// Compares the exact spelling, so a twin that differs only in case does not count. The pointer
// leads into the caller's vector and holds only as long as that stays unchanged.
const FolderFile* FileAt(const std::vector<FolderFile>& spellings, std::string_view path) {
    const auto found = std::find_if(spellings.begin(), spellings.end(),
                                    [path](const FolderFile& file) { return file.Path == path; });
    return found != spellings.end() ? &*found : nullptr;
}

void NoteDates(const std::string& indexPath, const std::string& textPath,
               std::vector<Finding>& findings) {
    PathInfo index;
    PathInfo text;
    if (HostPathInfo(indexPath, index) != 0 || HostPathInfo(textPath, text) != 0) return;
    // DOS keeps a file's time to two seconds.
    const auto grain = [](std::int64_t seconds) {
        // Rounds down on both sides of zero. Plain division would put -1 in one group with 0 and
        // 1; this way -1 and -2 share the group -1.
        return seconds >= 0 ? seconds / 2 : (seconds - 1) / 2;
    };
    // Compares the two-second groups, not the distance. Times 100 and 101 both give 50 and pass,
    // while 101 and 102 give 50 and 51 and are noted as one second apart.
    if (grain(index.Seconds) == grain(text.Seconds)) return;
    const std::int64_t apart = index.Seconds - text.Seconds;
    Note(findings, FindingKind::IndexDate, indexPath,
         "the index is " + std::to_string(apart < 0 ? -apart : apart) +
             (apart == 1 || apart == -1 ? " second " : " seconds ") +
             (apart < 0 ? "older" : "newer") +
             " than its message text: refolder gives it the message text's date, which a copy or "
             "a download changes");
}

// At most one of the two findings comes out. 2147483648 bytes is too large; 2147483647 is still
// within the limit and is noted as 0 bytes short of it. The near warning starts above 2080374783
// bytes, which is the limit less 64 MiB.
void NoteSize(const ByteFile& text, std::vector<Finding>& findings) {
    if (text.Size > MaxTextSize) {
        Note(findings, FindingKind::TextTooLarge, text.Path,
             "the message text is " + std::to_string(text.Size) +
                 " bytes, 2 GiB or more: the converter adds nothing to it (error 7)");
    } else if (text.Size > MaxTextSize - NearLimit) {
        Note(findings, FindingKind::TextNearLimit, text.Path,
             "the message text is " + std::to_string(text.Size) + " bytes, " +
                 std::to_string(MaxTextSize - text.Size) +
                 " short of the 2 GiB the converter can add to");
    }
}

}  // namespace

// True for an index whose count line stands alone (or that is missing or empty).
bool IndexHoldsNoEntry(const FolderPaths& paths) {
    // Only the first entry is asked for, so the cost does not grow with the index. An index that
    // fails to open gives false, which lets the caller go on and report the trouble.
    SpeedFolder speed;
    SpeedEntry entry;
    return OpenSpeedFolder(paths.IndexPath, paths.TextPath, speed) == 0 &&
           !ReadSpeedEntry(speed, entry, 0);
}

void CheckSpeedFolder(const FolderPaths& paths, CodePage page, FolderReport& report) {
    std::vector<Finding>& findings = report.Findings;
    const FolderFiles files = FindFolderFiles(paths.Directory, paths.Name);
    report.Names = NamesOf(files, "");
    NoteFolderFiles(files, findings);
    // Read-only is asked just for the two files the paths name, not for other spellings found in
    // the directory. FileAt gives nullptr for a file that is not there.
    for (const FolderFile* file :
         {FileAt(files.Index, paths.IndexPath), FileAt(files.Text, paths.TextPath)}) {
        if (file != nullptr) NoteReadOnly(*file, findings);
    }

    ByteFile text;
    PathInfo textInfo;
    // The missing text has to be dealt with before the open below, which would report it as
    // unreadable. When the index does have entries, the code goes on to that open and its failure
    // becomes the finding.
    if (HostPathInfo(paths.TextPath, textInfo) == 0 && textInfo.Kind == PathKind::Missing &&
        IndexHoldsNoEntry(paths)) {
        // What the converter makes of a saved folder without messages: nothing to check.
        return;
    }
    if (OpenByteFile(paths.TextPath, text) != 0) {
        (void)Unreadable(text, findings);
        return;
    }
    NoteSize(text, findings);
    PathInfo indexInfo;
    if (HostPathInfo(paths.IndexPath, indexInfo) != 0 || indexInfo.Kind == PathKind::Missing) {
        // A text whose append position is 0 has no messages that a missing index could hide, so
        // nothing is noted for it.
        if (AppendEnd(text) > 0) {
            Note(findings, FindingKind::IndexMissing, paths.IndexPath,
                 "there is no index: SPEED shows none of the messages in " +
                     std::string(NamePart(paths.TextPath)));
        }
        return;
    }
    // An empty index is a leftover, which the recovery table's advice deals with.
    if (indexInfo.Kind == PathKind::File && indexInfo.Size == 0) return;

    ByteFile index;
    if (OpenByteFile(paths.IndexPath, index) != 0) {
        (void)Unreadable(index, findings);
        return;
    }
    IndexScan indexScan;
    ScanIndex(index, {paths.IndexPath, page, true}, indexScan, findings);
    // Must stand between the two scans: with an index read only in part, blocks of the text could
    // look as if no entry pointed to them.
    if (Unreadable(index, findings)) return;
    // A second reader on the same file lets the scan compare two places without losing its own.
    // The result of the open is dropped here because the error stays in the object and is asked
    // for after the scan.
    ByteFile other;
    (void)OpenByteFile(paths.TextPath, other);
    TextScan textScan;
    ScanText(text, other, indexScan.Entries, {paths.TextPath, paths.IndexPath, page, true, false},
             textScan, findings);
    // The second test runs only when the first finds no error, so one bad message text is not
    // noted twice under the same path.
    if (Unreadable(text, findings) || Unreadable(other, findings)) return;
    NoteDates(paths.IndexPath, paths.TextPath, findings);
}

namespace {

// An empty part is refused on purpose, since all_of alone would accept it.
bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DD,HH:MM", the form the converter turns into SPEED's date and time.
bool IsOlxDate(std::string_view value) {
    // The length is tested first, which keeps every later index and substr inside the value. Only
    // the form counts, not the range: "1996-13-45,99:99" passes.
    return value.size() == 16 && IsDigits(value.substr(0, 4)) && value[4] == '-' &&
           IsDigits(value.substr(5, 2)) && value[7] == '-' && IsDigits(value.substr(8, 2)) &&
           value[10] == ',' && IsDigits(value.substr(11, 2)) && value[13] == ':' &&
           IsDigits(value.substr(14, 2));
}

std::string MessageName(const MailMessage& message) {
    return "message " + std::to_string(message.Entry);
}

void NoteFieldCut(std::vector<Finding>& findings, const std::string& path, CodePage page,
                  const MailMessage& message, std::string_view key, std::string_view value,
                  std::size_t width) {
    // Stands before NoteFirst because that call counts a place even when it returns nullptr. All
    // the keys share one kind: a long From in message 1 and a long Number in message 5 make one
    // finding with a count of two and the text of the first.
    if (value.size() <= width) return;
    if (Finding* finding = NoteFirst(findings, FindingKind::FieldCut)) {
        finding->File = path;
        finding->HasOffset = true;
        finding->Offset = message.Offset;
        finding->Text = MessageName(message) + ": " + std::string(key) + " " + Quoted(page, value) +
                        " is cut to " + std::to_string(width) + " characters";
    }
}

// The header lines of one message against what the converter keeps of them.
void NoteHeader(std::vector<Finding>& findings, const std::string& path, CodePage page,
                const MailMessage& message, const MessageHeader& converted) {
    // A value can be cut twice, first at column 60 and then at the width of its field. The subject
    // is tested against the column alone; the names and numbers are tested with what the column
    // has left of them. For "Subject" the room is 60 - 7 - 2 = 51 characters, for "From" it is 54.
    // A key too long for the column gives 0 instead of an unsigned value that wraps.
    for (const HeaderLine& line : message.HeaderLines) {
        const std::string_view key = line.Key;
        // The value ends at column 60 of its line: key, colon, one more character.
        const std::size_t room =
            key.size() + 2 < LastValueColumn ? LastValueColumn - key.size() - 2 : 0;
        const std::string_view kept = std::string_view(line.Value).substr(0, room);
        if (key == "Subject" && line.Value.size() > room) {
            if (Finding* finding = NoteFirst(findings, FindingKind::HeaderCutAt60)) {
                finding->File = path;
                finding->HasOffset = true;
                finding->Offset = message.Offset;
                finding->Text = MessageName(message) + ": a subject of " +
                                std::to_string(line.Value.size()) + " characters is cut to " +
                                std::to_string(room) + " at column 60 of its line";
            }
        } else if (key == "From" || key == "To" || key == "BBS") {
            NoteFieldCut(findings, path, page, message, key, kept, NameFieldLength);
        } else if (key == "Conference") {
            // Only the part behind the first comma is the name: "12,General" is measured as
            // "General". The comma is looked for in the kept part, so one behind column 60 does
            // not count.
            const std::size_t comma = kept.find(',');
            NoteFieldCut(findings, path, page, message, "the conference name",
                         comma == std::string_view::npos ? kept : kept.substr(comma + 1),
                         NameFieldLength);
        } else if (key == "Number") {
            NoteFieldCut(findings, path, page, message, key, kept, 7);
        } else if (key == "Reply-to") {
            // The whole value is tested here, not the kept part. A date in the right form has 16
            // characters and fits the 54 that "Date" leaves, so the column cut cannot spoil a good
            // one.
            NoteFieldCut(findings, path, page, message, key, kept, 8);
        } else if (key == "Date" && !IsOlxDate(line.Value)) {
            if (Finding* finding = NoteFirst(findings, FindingKind::DateForm)) {
                finding->File = path;
                finding->HasOffset = true;
                finding->Offset = message.Offset;
                finding->Text = MessageName(message) + ": the date " + Quoted(page, line.Value) +
                                " is not YYYY-MM-DD,HH:MM; the converter makes " +
                                Quoted(page, View(converted.Date)) + " and " +
                                Quoted(page, View(converted.Time)) + " of it";
            }
        }
    }
}

// The bytes of the whole file that the reader does not tell: lines that end in LF alone, and
// text behind a Ctrl-Z.
void NoteBytes(ByteFile& file, bool hasSeparator, std::vector<Finding>& findings) {
    // The file comes in pieces, so what must survive from one piece to the next is held out here:
    // the CR at a piece's end, whether a Ctrl-Z was met, and the offset of the piece in the file.
    std::uint64_t lfAlone = 0;
    std::uint64_t firstLf = 0;
    // Whether the byte in front of the piece is a CR, until the first Ctrl-Z.
    bool afterCr = false;
    bool ended = false;
    std::uint64_t ctrlZ = 0;
    std::uint64_t behind = 0;
    std::uint64_t at = 0;
    (void)ForEachPiece(file, 0, file.Size, [&](std::string_view piece) {
        if (!ended) {
            // Without a Ctrl-Z, find gives npos and the minimum makes it the piece's size. The
            // loop below then also ends by itself when no LF is left, because npos is never below
            // that.
            const std::size_t text = std::min(piece.find('\x1A'), piece.size());
            for (std::size_t lf = piece.find('\n'); lf < text; lf = piece.find('\n', lf + 1)) {
                // An LF at the very start of a piece has its CR in the piece before: "ab\r"
                // followed by "\ncd" is a whole CR LF and is not counted.
                const bool crInFront = lf > 0 ? piece[lf - 1] == '\r' : afterCr;
                if (!crInFront && lfAlone++ == 0) firstLf = at + lf;
            }
            if (text < piece.size()) {
                ended = true;
                ctrlZ = at + text;
            }
            // Has to be taken before remove_prefix, which leaves the piece empty when it holds no
            // Ctrl-Z.
            afterCr = !piece.empty() && piece.back() == '\r';
            piece.remove_prefix(text);
            at += text;
        }
        // Further Ctrl-Z bytes are not counted, so a file merely filled up with them gives no
        // finding. In a piece without a Ctrl-Z nothing is left to count here.
        behind += static_cast<std::uint64_t>(
            std::count_if(piece.begin(), piece.end(), [](char c) { return c != '\x1A'; }));
        at += piece.size();
    });
    // Without a separator the LF ends explain why no message is found, and CheckOlxFolder then
    // leaves out its own finding about the missing separator. With one, the lines are counted as
    // single places of damage.
    if (lfAlone > 0 && !hasSeparator) {
        NoteAt(findings, FindingKind::LfOnly, file.Path, firstLf,
               "the lines end in LF alone (" + std::to_string(lfAlone) +
                   " of them): the converter reads them as one line and finds no message");
    } else if (lfAlone > 0) {
        Finding& finding = findings.emplace_back();
        finding.Kind = FindingKind::LfLineEnds;
        finding.File = file.Path;
        finding.HasOffset = true;
        finding.Offset = firstLf;
        finding.Count = lfAlone;
        finding.Text = "a line ends in LF alone: the converter runs it and the next together";
    }
    if (behind > 0) {
        NoteAt(findings, FindingKind::CtrlZInside, file.Path, ctrlZ,
               std::to_string(behind) +
                   " bytes stand behind a Ctrl-Z: the converter never reads them");
    }
}

// The SPEED pair a saved folder is compared with, as far as it is there.
struct Pair {
    std::string IndexPath;
    std::string TextPath;
    ByteFile Index;
    ByteFile Text;
    // A second reader of the message text, for comparing two places in it.
    ByteFile Other;
    // HasIndex and HasText mean opened and ready to scan. An index of no bytes sets EmptyIndex and
    // leaves HasIndex false. A text with both HasText and TextMissing false is there but could not
    // be opened.
    bool HasIndex = false;
    bool EmptyIndex = false;
    bool HasText = false;
    bool TextMissing = false;
};

// Opens what there is of the pair; a file that is there but cannot be read is noted.
void OpenPair(Pair& pair, std::vector<Finding>& findings) {
    PathInfo info;
    if (!pair.IndexPath.empty() && HostPathInfo(pair.IndexPath, info) == 0 &&
        info.Kind != PathKind::Missing) {
        pair.EmptyIndex = info.Kind == PathKind::File && info.Size == 0;
        pair.HasIndex = !pair.EmptyIndex && OpenByteFile(pair.IndexPath, pair.Index) == 0;
        if (!pair.EmptyIndex) (void)Unreadable(pair.Index, findings);
    }
    pair.TextMissing = pair.TextPath.empty() ||
                       (HostPathInfo(pair.TextPath, info) == 0 && info.Kind == PathKind::Missing);
    if (!pair.TextMissing) {
        // When the first open fails the second is not tried, and the line below notes one error at
        // most for the two readers.
        pair.HasText = OpenByteFile(pair.TextPath, pair.Text) == 0 &&
                       OpenByteFile(pair.TextPath, pair.Other) == 0;
        if (!Unreadable(pair.Text, findings)) (void)Unreadable(pair.Other, findings);
    }
}

void NoteHeaderIntoSeparator(std::vector<Finding>& findings, const std::string& path,
                             const MailMessage& message) {
    if (Finding* finding = NoteFirst(findings, FindingKind::HeaderIntoSeparator)) {
        finding->File = path;
        finding->HasOffset = true;
        finding->Offset = message.Offset;
        finding->Text = MessageName(message) +
                        ": its header has no empty line and runs into the next message: the two "
                        "become one";
    }
}

}  // namespace

void CheckOlxFolder(const FolderPaths& paths, const FolderPaths* pair, CodePage page,
                    FolderReport& report) {
    std::vector<Finding>& findings = report.Findings;
    const FolderFiles files = FindFolderFiles(paths.Directory, paths.Name);
    report.Names = NamesOf(files, paths.SavedPath);
    NoteFolderFiles(files, findings);

    // The pair: the one named, or the one beside the folder that the converter would open.
    Pair speed;
    // Two spellings of a name and neither the one it opens: the converter stops, case-twins
    // says so, and which pair it would be cannot be told.
    bool ambiguous = false;
    if (pair != nullptr) {
        speed.IndexPath = pair->IndexPath;
        speed.TextPath = pair->TextPath;
    } else {
        const FolderFile* index = ConverterFile(files.Index, paths.Name, ".idx");
        const FolderFile* text = ConverterFile(files.Text, paths.Name, ".cnf");
        ambiguous =
            (index == nullptr && !files.Index.empty()) || (text == nullptr && !files.Text.empty());
        if (index != nullptr) {
            speed.IndexPath = index->Path;
            NoteReadOnly(*index, findings);
        }
        if (text != nullptr) {
            speed.TextPath = text->Path;
            NoteReadOnly(*text, findings);
        }
    }

    OlxFolder olx;
    if (OpenOlxFolder(paths.SavedPath, olx) != 0) {
        (void)Unreadable(olx.File, findings);
        return;
    }

    // What stops the converter on the pair beside the folder is noted; of a pair named, only the
    // count is asked.
    std::vector<Finding> pairFindings;
    // Findings on a named pair go into a local list that ends with this call; those on the pair
    // beside the folder go straight into the report. Both take the same path through the scans
    // below.
    std::vector<Finding>& onPair = pair != nullptr ? pairFindings : findings;
    OpenPair(speed, onPair);
    IndexScan indexScan;
    TextScan textScan;
    if (speed.HasIndex) {
        ScanIndex(speed.Index, {speed.IndexPath, page, false}, indexScan, onPair);
        if (speed.TextMissing && indexScan.WholeEntries > 0) {
            Note(onPair, FindingKind::TextMissing, speed.IndexPath,
                 "the index has entries, but its message text is not there: the converter would "
                 "make a new one, and the entries would point into it");
        }
    }
    PairMatch match;
    // Matching needs both files. If one is not there, match.Keys stays empty, the loop below asks
    // for no match, and the tally ends with none of the messages in the pair.
    if (speed.HasIndex && speed.HasText) {
        ScanText(speed.Text, speed.Other, indexScan.Entries,
                 {speed.TextPath, speed.IndexPath, page, false, true}, textScan, onPair);
        StartPairMatch(speed.Index, speed.Text, indexScan, textScan, match);
    }

    NoteBytes(olx.File, olx.HasSeparator, findings);
    // Where the converter would stop on the pair beside it: at once on an index it refuses (an
    // empty one among them) or a full one; at the message that fills it, or passes 2 GiB.
    const std::uint64_t taken = speed.HasIndex ? indexScan.Taken : 0;
    std::uint64_t textSize = speed.HasText ? AppendEnd(speed.Text) : 0;
    // Once true, neither of the two findings on where the converter stops can be made. It starts
    // true where the converter would not get as far as the first message, and for a named pair,
    // which is only counted. The loop still reads every message, because the other findings and
    // the tally need them.
    bool stopped = pair != nullptr || speed.EmptyIndex || (speed.HasIndex && indexScan.Refused) ||
                   taken == MaxMessages;
    MailMessage message;
    std::uint64_t messages = 0;
    std::uint64_t in = 0;
    while (ReadOlxMessage(olx, message)) {
        ++messages;
        const MessageHeader& converted = olx.Converted;
        if (message.HeaderRanIntoSeparator)
            NoteHeaderIntoSeparator(findings, paths.SavedPath, message);
        NoteHeader(findings, paths.SavedPath, page, message, converted);
        if (olx.LongBodyLines > 0) {
            if (Finding* finding = NoteFirst(findings, FindingKind::BodyLineCut)) {
                finding->File = paths.SavedPath;
                finding->HasOffset = true;
                finding->Offset = olx.FirstLongBodyLine;
                finding->Text =
                    MessageName(message) + ": a body line longer than 255 characters is cut to 255";
            }
            AddPlaces(findings, FindingKind::BodyLineCut, olx.LongBodyLines - 1);
        }
        // The current message is already counted. With 65530 taken, message 6 makes 65536 and is
        // the one it stops at, after 5 messages. This comes before the size test, so a message
        // that meets both limits gives just this finding.
        if (!stopped && taken + messages > MaxMessages) {
            stopped = true;
            NoteAt(findings, FindingKind::FolderFillsUp, paths.SavedPath, message.Offset,
                   "the folder is full after " + std::to_string(MaxMessages - taken) +
                       " of the messages: the converter stops at " + MessageName(message) +
                       " with error 8");
        }
        // textSize does not yet include this message; its block is added below. The message that
        // takes the text past the limit therefore goes through, and the stop is noted at the one
        // after it.
        if (!stopped && textSize > MaxTextSize) {
            stopped = true;
            NoteAt(findings, FindingKind::TextWouldPassLimit, paths.SavedPath, message.Offset,
                   "the message text would pass 2 GiB: the converter stops at " +
                       MessageName(message) + " with error 7");
        }
        textSize += ConvertedBlockSize(message, converted, olx.ConvertedBodyBytes);
        if (!match.Keys.empty() && TakeMatch(match, olx.File, message, converted)) ++in;
    }
    // A read that failed on the way; a file that did not open is noted already.
    if (Unreadable(olx.File, findings) || (speed.HasText && Unreadable(speed.Text, onPair)) ||
        (speed.HasText && Unreadable(speed.Other, onPair)) ||
        (speed.HasIndex && Unreadable(speed.Index, onPair))) {
        // No tally after a failed read: both counts would cover only the part that was read.
        return;
    }
    if (messages == 0) {
        // A folder with a separator, without bytes, or whose text ends at its start is simply
        // empty, which is no finding.
        if (olx.HasSeparator || olx.File.Size == 0 || TextEndsAt(olx.File, 0)) return;
        if (std::none_of(findings.begin(), findings.end(), [](const Finding& finding) {
                return finding.Kind == FindingKind::LfOnly;
            })) {
            Note(findings, FindingKind::NoSeparator, paths.SavedPath,
                 "the folder holds no separator line |OLX$SOM|: the converter finds no message in "
                 "it");
        }
        return;
    }
    // What was found up to here stands; only the tally is left out, since it would have to name a
    // pair.
    if (ambiguous) return;
    // The reference holds only while nothing more is added to the list. A new finding starts out
    // as Unreadable, so each branch below has to set the kind.
    Finding& tally = findings.emplace_back();
    tally.File = paths.SavedPath;
    tally.HasTally = true;
    tally.In = in;
    tally.Of = messages;
    const std::string pairName = !speed.IndexPath.empty() ? speed.IndexPath : report.Names.Index;
    // One message in the pair is enough: 1 of 10 already counts as converted, because converting
    // would add that one twice.
    if (in > 0) {
        tally.Kind = FindingKind::ConvertedAlready;
        tally.Text = std::to_string(in) + " of " + std::to_string(messages) + " messages are in " +
                     pairName + " already: converting adds them a second time";
    } else {
        tally.Kind = FindingKind::NotConverted;
        tally.Text = !speed.HasIndex && !speed.HasText
                         ? "there is no SPEED folder beside it yet: converting makes " +
                               report.Names.Text + " and " + report.Names.Index + " with its " +
                               std::to_string(messages) + " messages"
                         : "none of the " + std::to_string(messages) + " messages is in " +
                               pairName + " yet: converting adds them";
    }
}
