/*
 * Keeps the table of everything a check can find, each kind with its weight and its advice, and
 * offers the helpers that record findings and word them. The table is looked up by the numeric
 * value of the kind, so its rows must stand in the order of the enumerators. AdviceFor takes a
 * row's advice and puts the folder's real file names in place of the NAME tokens. The recording
 * functions add to a list that the caller owns, and the table is the only state kept here. Quoted
 * turns raw bytes into text fit to show in a finding.
 */
#include "check/findings.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

using enum FindingKind;
using enum FindingWeight;

// Built at the first call and kept until the program ends, so references to its rows stay valid. A
// new kind needs its row at the position of its enumerator; a row out of place gives every kind
// between the wrong weight and advice. In the advice, NAME with one of the five extensions stands
// for that file of the folder.
const std::vector<KindRule>& Rules() {
    static const std::vector<KindRule> rules = {
        {Unreadable, "unreadable", Loses,
         "Make the file readable (its permissions, the disk), then check the folder again."},
        {LeftoverSwap, "leftover-swap", Loses,
         "Delete NAME.idx if it is there, delete NAME.swp, rename NAME.tmp to NAME.idx. The "
         "folder is converted."},
        {LeftoverSwapped, "leftover-swapped", Loses, "Delete NAME.swp. The folder is converted."},
        {LeftoverTemp, "leftover-tmp", Loses,
         "Delete NAME.tmp. Then convert the folder again: the rerun cuts off what the stopped run "
         "added behind the index's count and converts it anew."},
        {EmptyIndex, "empty-index", Loses,
         "Delete NAME.idx. Then convert the folder again: the rerun makes a new index."},
        {LeftoverSwapAlone, "leftover-swp", Loses,
         "Rename NAME.swp to NAME.idx: it is the index as it was before the stopped run. Then "
         "convert the folder again."},
        {CaseTwins, "case-twins", Loses,
         "Rename or move all but one of them: the converter takes a folder's files by their DOS "
         "names, in which letter case does not count."},
        {NotDosName, "not-dos-name", Loses,
         "Rename the folder's files to a DOS name: 1 to 8 letters, digits or ! # $ % & ' ( ) - @ "
         "^ _ ` { } ~, then a dot and 1 to 3 more (mail.sav)."},
        {LongDirectory, "long-directory", Loses,
         "Reach the directory by a shorter path and convert there: a symbolic link (ln -s DIR "
         "/tmp/rf) or, on Windows, a drive of its own (subst M: DIR)."},
        {ReadOnly, "read-only", Loses,
         "Make it writable before converting (chmod u+w, or attrib -r on Windows)."},
        {CountRefused, "count-refused", Loses,
         "Write the count line as five digits, the number of entries (00012 for twelve), with an "
         "editor that keeps CR LF, or put back the index from your copy."},
        {IndexNoLineEnd, "index-no-line-end", Loses,
         "End the index's last line with CR LF (an editor that keeps DOS line ends), or put back "
         "the index from your copy."},
        {IndexLoneCr, "index-lone-cr", Loses,
         "Put back the index from your copy, or give that CR its LF with an editor that keeps CR "
         "LF."},
        {IndexCtrlZ, "index-ctrl-z", Loses,
         "Remove the Ctrl-Z (the byte 0x1A) with an editor that keeps CR LF, or put back the "
         "index from your copy."},
        {IndexLongLine, "index-long-line", Loses,
         "Put back the index from your copy: no line of an index is longer than 255 characters."},
        {CountWraps, "count-wraps", Loses,
         "Put back the index from your copy: an index holds at most 65535 messages."},
        {FolderFull, "folder-full", Loses,
         "Convert further messages under another folder name: split the saved folder and give "
         "the second part a name of its own."},
        {TextTooLarge, "text-too-large", Loses,
         "Convert further messages under another folder name: NAME.cnf cannot grow past 2 GiB."},
        {TextMissing, "text-missing", Loses,
         "Put back NAME.cnf from your copy before converting: the index's entries point into it."},
        {IndexMissing, "index-missing", Loses,
         "Put back NAME.idx from your copy. Converting again makes a new index that shows only the "
         "messages it adds."},
        {CountForm, "count-form", Departure,
         "Nothing to do: the converter takes it. refolder writes five digits with leading zeros."},
        {EntriesBeyondCount, "entries-beyond-count", Loses,
         "If a conversion of this folder stopped, convert it again: the rerun cuts these entries "
         "off and converts their messages anew. Otherwise set the count line to the number of "
         "whole entries with an editor that keeps CR LF, so that SPEED shows them."},
        {CountAboveEntries, "count-above-entries", Departure,
         "Set the count line to the number of entries the index holds, with an editor that keeps "
         "CR LF."},
        {EntryCut, "entry-cut", Loses,
         "Put back the index from your copy: entries added behind a cut one are read out of "
         "step."},
        {EntryForm, "entry-form", Departure,
         "Nothing to do: SPEED may write its fields so. refolder writes offsets without leading "
         "zeros, names and subjects 25 characters wide, numbers 7, and Y and a blank last."},
        {OffsetNotNumber, "offset-not-number", Loses,
         "Put back NAME.idx and NAME.cnf from your copy: the message of this entry cannot be "
         "found."},
        {OffsetPastEnd, "offset-past-end", Loses,
         "Put back NAME.idx and NAME.cnf from your copy: the message of this entry cannot be "
         "found."},
        {OffsetNotBlock, "offset-not-block", Loses,
         "Put back NAME.idx and NAME.cnf from your copy: the message of this entry cannot be "
         "found."},
        {BlockLineCount, "block-line-count", Loses,
         "Put back NAME.cnf from your copy: the block's line count and its text disagree, so a "
         "message shows cut short or with another's text."},
        {SharedBlock, "shared-block", Departure,
         "Nothing to do: SPEED shows that message under each of its entries."},
        {OrphanCopies, "orphan-copies", Departure,
         "Nothing to do: a stopped run left these blocks, and its rerun wrote them again; they "
         "only take room."},
        {OrphanBlocks, "orphan-blocks", Loses,
         "Put back NAME.idx from your copy: no entry shows these messages."},
        {StrayText, "stray-text", Loses,
         "Put back NAME.cnf from your copy: no entry shows this text, and it is no message "
         "block."},
        {TextNearLimit, "text-near-limit", Departure,
         "Convert further large folders under another folder name: NAME.cnf cannot grow past 2 "
         "GiB."},
        {IndexDate, "index-date", Departure,
         "Give the index its message text's date again: touch -r NAME.cnf NAME.idx (in "
         "PowerShell: (Get-Item NAME.idx).LastWriteTime = (Get-Item NAME.cnf).LastWriteTime)."},
        {LfOnly, "lf-only", Loses,
         "Put a CR in front of every LF first, on a copy: sed -i 's/\\r*$/\\r/' NAME.sav."},
        {NoSeparator, "no-separator", Loses,
         "Check that it is an OLX saved folder: without a |OLX$SOM| line there is no message to "
         "convert."},
        {LfLineEnds, "lf-line-ends", Changes,
         "Put a CR in front of those LFs first (on a copy: sed -i 's/\\r*$/\\r/' NAME.sav) if the "
         "lines are to stay apart."},
        {CtrlZInside, "ctrl-z-inside", Loses,
         "If what follows the Ctrl-Z is mail, remove the Ctrl-Z (the byte 0x1A) on a copy before "
         "converting."},
        {HeaderIntoSeparator, "header-into-separator", Loses,
         "Give the message the empty line that ends its header (on a copy) before converting."},
        {BodyLineCut, "body-line-cut", Loses,
         "Break the long lines (on a copy) before converting, or keep the OLX folder: a line of "
         "SPEED's holds at most 255 characters."},
        {HeaderCutAt60, "header-cut-at-60", Changes,
         "Nothing to do unless the whole subject matters: a header line is read up to column 60, "
         "so at most 51 characters of a subject are kept."},
        {FieldCut, "field-cut", Changes,
         "Nothing to do: SPEED's fields are that wide (names 25 characters, message numbers 7, "
         "reply-to numbers 8)."},
        {DateForm, "date-form", Changes,
         "Write the Date line as YYYY-MM-DD,HH:MM (on a copy) before converting, if the date "
         "matters."},
        {FolderFillsUp, "folder-fills-up", Loses,
         "Split the saved folder and convert the second part under another folder name."},
        {TextWouldPassLimit, "text-would-pass-limit", Loses,
         "Split the saved folder and convert the second part under another folder name."},
        {ConvertedAlready, "converted-already", Twice,
         "Do not convert it again unless these messages are to be there twice. To add only the "
         "others, make a saved folder of them and convert that."},
        {NotConverted, "not-converted", Changes, "Nothing to do: converting adds them."},
    };
    return rules;
}

// The name a token of the advice stands for, and the token's length; 0 when none begins at.
std::size_t TokenAt(std::string_view text, std::size_t at, const AdviceNames& names,
                    std::string_view& name) {
    constexpr std::string_view Token = "NAME";
    // Shares its order with the array files below: the position found here picks the name there,
    // so both must change together.
    constexpr std::array<std::string_view, 5> Extensions = {".sav", ".cnf", ".idx", ".tmp", ".swp"};
    // The caller must keep at within the text, since substr throws beyond its end. Close to the
    // end it returns fewer characters, which simply do not match. The four capitals count wherever
    // they stand, even inside a longer word, so advice must not use them for anything else.
    if (text.substr(at, Token.size()) != Token) return 0;
    // Holds pointers, so no name is copied. The view handed back refers to the strings in names
    // and is good only as long as they are.
    const std::array<const std::string*, 5> files = {&names.Saved, &names.Text, &names.Index,
                                                     &names.Temp, &names.Swap};
    const std::string_view rest = text.substr(at + Token.size());
    const auto* extension =
        std::find_if(Extensions.begin(), Extensions.end(),
                     [rest](std::string_view each) { return rest.starts_with(each); });
    // NAME without a known extension becomes the bare name, and only its four letters are used up.
    // After NAME.bak the caller would go on to copy ".bak" as it stands.
    if (extension == Extensions.end()) {
        name = names.Name;
        return Token.size();
    }
    // For "NAME.idx" the extension is at position 2, which picks names.Index, and the length
    // returned is 4 + 4 = 8.
    name = *files[static_cast<std::size_t>(extension - Extensions.begin())];
    return Token.size() + extension->size();
}

}  // namespace

// There is no range check, so kind must be an enumerator that has its row in the table.
const KindRule& RuleOf(FindingKind kind) {
    return Rules()[static_cast<std::size_t>(kind)];
}

// The rows come in the order of the enumerators, the same order by which RuleOf finds them.
const std::vector<KindRule>& AllRules() {
    return Rules();
}

std::string_view WeightName(FindingWeight weight) {
    // Without a default case a compiler can warn when a new weight is not handled; the empty text
    // below is left for a value that matches no case.
    switch (weight) {
        case Loses:
            return "loses";
        case Twice:
            return "twice";
        case Changes:
            return "changes";
        case Departure:
            return "departure";
    }
    return "";
}

// Walks through the advice and either replaces a token or copies one character. Names go straight
// to the result and are not searched again, so a folder that is itself called NAME does no harm.
// With MAIL.SWP as the swap name, "Delete NAME.swp." becomes "Delete MAIL.SWP."
std::string AdviceFor(FindingKind kind, const AdviceNames& names) {
    const std::string_view advice = RuleOf(kind).Advice;
    std::string text;
    // The loop head has no step: the first branch moves on by a token's length, which is not 0
    // there, and the other by one character.
    for (std::size_t at = 0; at < advice.size();) {
        std::string_view name;
        if (const std::size_t length = TokenAt(advice, at, names, name); length != 0) {
            text += name;
            at += length;
        } else {
            text += advice[at++];
        }
    }
    return text;
}

// Changes and Departure do not fail. A new weight would not either until it is named here.
bool Fails(FindingWeight weight) {
    return weight == Loses || weight == Twice;
}

// Keeps one finding per kind in the list and counts the repeats on it. The caller gets a pointer
// only for the first, to fill in its details, and null for the later ones. The pointer leads into
// the vector, so it must be used before anything else is added, as growth may move the elements.
Finding* NoteFirst(std::vector<Finding>& findings, FindingKind kind) {
    // Looks through the whole list, so a finding of this kind that Note added is found and counted
    // up as well. Separate counts need separate lists.
    const auto found = std::find_if(findings.begin(), findings.end(),
                                    [kind](const Finding& each) { return each.Kind == kind; });
    if (found != findings.end()) {
        ++found->Count;
        return nullptr;
    }
    Finding& finding = findings.emplace_back();
    finding.Kind = kind;
    return &finding;
}

// Always appends, even when the list already has a finding of this kind; NoteFirst is the one that
// merges.
void Note(std::vector<Finding>& findings, FindingKind kind, std::string file, std::string text) {
    Finding& finding = findings.emplace_back();
    finding.Kind = kind;
    finding.File = std::move(file);
    finding.Text = std::move(text);
}

void NoteAt(std::vector<Finding>& findings, FindingKind kind, std::string file,
            std::uint64_t offset, std::string text) {
    Note(findings, kind, std::move(file), std::move(text));
    // Relies on Note having added exactly one finding at the end. The flag is needed because 0 is
    // a valid offset and could not be told from having none.
    findings.back().HasOffset = true;
    findings.back().Offset = offset;
}

std::string Quoted(CodePage page, std::string_view bytes) {
    constexpr std::size_t MaxShown = 60;
    std::string utf8;
    // The cut comes before the conversion, so the limit counts bytes as they stand in the file,
    // and a very long line costs no more than its first 60.
    AppendUtf8(page, bytes.substr(0, MaxShown), utf8);
    std::string text = "'";
    AppendVisible(utf8, text);
    // The dots tell that something was left out: 60 bytes are shown whole, while 61 show the first
    // 60 and end in dots before the quote.
    text += bytes.size() > MaxShown ? "...'" : "'";
    return text;
}
