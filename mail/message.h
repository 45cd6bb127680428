// One message as refolder-mail reads it from a SPEED or an OLX folder: what list, show, check
// and export take, whichever format it came from. Text stays bytes in the folder's code page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class FolderFormat { Speed, Olx };

// A calendar date and a 24-hour time, where the folder's text could be read as one.
struct MailDate {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    bool operator==(const MailDate&) const = default;
};

struct MailTime {
    int Hour = 0;
    int Minute = 0;
    bool operator==(const MailTime&) const = default;
};

// A header line of an OLX message as it stands: the key in front of the colon, and the value
// from the second character behind it on (the one right behind the colon is skipped).
struct HeaderLine {
    std::string Key;
    std::string Value;
    bool operator==(const HeaderLine&) const = default;
};

// ClearMessage empties every field in place: a field added here is cleared there too.
struct MailMessage {
    // Where it came from: the file, the byte offset of its block (SPEED) or of the separator
    // line that begins it (OLX), and its place in the folder, counted from 1.
    std::string File;
    std::uint64_t Offset = 0;
    std::uint32_t Entry = 0;

    bool Read = false;
    bool Private = false;
    bool Receipt = false;

    // The date and time as the folder writes them, always; the readings where they can be made.
    std::string DateText;
    std::string TimeText;
    bool HasDate = false;
    MailDate Date;
    bool HasTime = false;
    MailTime Time;

    // Without the blanks that fill a fixed-width field.
    std::string From;
    std::string To;
    std::string Subject;  // the whole subject: the long one where there is one
    std::string Number;
    std::string ReplyTo;
    std::string Board;
    std::uint16_t ConferenceNumber = 0;
    std::string ConferenceName;

    // OLX: every header line in order, each whole up to a bound (HeaderCut when one was cut).
    std::vector<HeaderLine> HeaderLines;
    bool HeaderCut = false;
    // OLX: a separator line stood inside the header, so the next message's lines are in it.
    bool HeaderRanIntoSeparator = false;

    // The body: its lines stand in [BodyBegin, BodyEnd) of File, by DOS line rules. BodyLines
    // may be more than that range holds: in an OLX folder the lines missing from it are empty
    // lines of the body (a header that runs to the end of the file gives one); in a SPEED
    // folder the body ends with its text.
    std::uint64_t BodyBegin = 0;
    std::uint64_t BodyEnd = 0;
    std::uint32_t BodyLines = 0;
    bool MissingLinesAreEmpty = false;
    // OLX: the longest body line, in bytes.
    std::uint64_t LongestBodyLine = 0;

    bool operator==(const MailMessage&) const = default;
};

// Empty texts, zero and false everywhere, keeping the storage for the next message.
void ClearMessage(MailMessage& message);
