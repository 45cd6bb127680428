// What refolder-mail check finds in a folder: every kind of finding, its fixed name, its weight
// and the advice that goes with it, in one table; and one finding as the checks report it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/code_pages.h"

// loses: mail is lost or hidden, or the next conversion stops. twice: converting again would
// add mail a second time. changes: what converting an OLX folder alters. departure: harmless,
// or not as refolder writes it (as SPEED's own files may be).
enum class FindingWeight { Loses, Twice, Changes, Departure };

enum class FindingKind {
    // Any folder: its files as the converter finds them.
    Unreadable,
    LeftoverSwap,
    LeftoverSwapped,
    LeftoverTemp,
    EmptyIndex,
    LeftoverSwapAlone,
    CaseTwins,
    NotDosName,
    LongDirectory,
    ReadOnly,
    // A SPEED index the converter refuses (error 4), or cannot add to.
    CountRefused,
    IndexNoLineEnd,
    IndexLoneCr,
    IndexCtrlZ,
    IndexLongLine,
    CountWraps,
    FolderFull,
    TextTooLarge,
    TextMissing,
    // A SPEED folder's soundness.
    IndexMissing,
    CountForm,
    EntriesBeyondCount,
    CountAboveEntries,
    EntryCut,
    EntryForm,
    OffsetNotNumber,
    OffsetPastEnd,
    OffsetNotBlock,
    BlockLineCount,
    SharedBlock,
    OrphanCopies,
    OrphanBlocks,
    StrayText,
    TextNearLimit,
    IndexDate,
    // What converting an OLX folder loses or changes.
    LfOnly,
    NoSeparator,
    LfLineEnds,
    CtrlZInside,
    HeaderIntoSeparator,
    BodyLineCut,
    HeaderCutAt60,
    FieldCut,
    DateForm,
    FolderFillsUp,
    TextWouldPassLimit,
    // Converted already?
    ConvertedAlready,
    NotConverted,
};

struct KindRule {
    FindingKind Kind;
    // Fixed, for scripts: "count-refused".
    std::string_view Name;
    FindingWeight Weight;
    // What to do. NAME.sav, NAME.cnf, NAME.idx, NAME.tmp and NAME.swp stand for the folder's
    // files and NAME for its name.
    std::string_view Advice;
};

[[nodiscard]] const KindRule& RuleOf(FindingKind kind);
// Every rule, in the order of the kinds.
[[nodiscard]] const std::vector<KindRule>& AllRules();
[[nodiscard]] std::string_view WeightName(FindingWeight weight);

struct Finding {
    FindingKind Kind = FindingKind::Unreadable;
    // The file it is in, as the folder's path names it, and the byte offset where there is one.
    std::string File;
    bool HasOffset = false;
    std::uint64_t Offset = 0;
    // What was found, in UTF-8, with any folder text already made visible.
    std::string Text;
    // How many places it stands for: one finding per kind, at its first place.
    std::uint64_t Count = 1;
    // Converted already: k of n messages are in the pair.
    bool HasTally = false;
    std::uint64_t In = 0;
    std::uint64_t Of = 0;
};

// The names of a folder's files that the advice speaks of.
struct AdviceNames {
    std::string Name;
    std::string Saved;
    std::string Index;
    std::string Text;
    std::string Temp;
    std::string Swap;
};

// The kind's advice with the folder's own names in it.
[[nodiscard]] std::string AdviceFor(FindingKind kind, const AdviceNames& names);

// True when the weight makes check end with 1: loses or twice.
[[nodiscard]] bool Fails(FindingWeight weight);

// A new finding of the kind for the caller to fill in; nullptr when the list holds one of that
// kind already, which then stands for one place more.
[[nodiscard]] Finding* NoteFirst(std::vector<Finding>& findings, FindingKind kind);

// A finding that stands for one place.
void Note(std::vector<Finding>& findings, FindingKind kind, std::string file, std::string text);
void NoteAt(std::vector<Finding>& findings, FindingKind kind, std::string file,
            std::uint64_t offset, std::string text);

// Folder bytes for a finding's text: quoted, in UTF-8 with their controls visible, and cut
// behind 60 characters.
[[nodiscard]] std::string Quoted(CodePage page, std::string_view bytes);
