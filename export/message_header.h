// The header of an exported message, made from the message model: RFC 5322 fields with one MIME
// text part, and fields of our own (X-) for what has no standard field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mail/code_pages.h"
#include "mail/message.h"

struct HeaderSettings {
    CodePage Page = CodePage::Cp437;
    // The zone of the board's clock, minutes east of UTC; without it the zone is unknown.
    bool HasZone = false;
    int ZoneMinutes = 0;
    // mbox: read messages carry "Status: RO".
    bool StatusField = false;
};

struct MessageLinks {
    std::string MessageId;
    // Of the thread above the message, its first message first; the last is the one it answers.
    std::vector<std::string> References;
};

struct KnownBoard {
    std::string Board;
    std::string Label;
};
inline constexpr std::size_t KnownBoards = 8;

// The sender's and the addressee's made-up addresses.
struct MessageAddresses {
    std::string From;
    std::string To;
    // The labels of the boards met last: a folder's messages mostly come from a few boards.
    std::array<KnownBoard, KnownBoards> Boards;
    std::size_t BoardsKnown = 0;
    // The one replaced next when a board is not known.
    std::size_t NextBoard = 0;
};
// Replaces the addresses with the message's, reusing their storage and the board's label.
void AddressesOf(const MailMessage& message, MessageAddresses& addresses);

// The header, ending in its empty line, with LF line ends.
void BuildHeader(const MailMessage& message, const MessageAddresses& addresses,
                 const HeaderSettings& settings, const MessageLinks& links, bool quotedPrintable,
                 std::string& out);

// The message's date and time as seconds since 1970-01-01 00:00 UTC (the board's clock taken as
// UTC when its zone is unknown); false when the folder's text gives none.
[[nodiscard]] bool MessageSeconds(const MailMessage& message, const HeaderSettings& settings,
                                  std::int64_t& seconds);

// Seconds of 1980-01-01 00:00:00, which an undated message gets where a time must be given.
inline constexpr std::int64_t UndatedSeconds = 315532800;

// The line that begins a message in an mbox: "From ", the sender's address, and the date as
// asctime writes it (the board's clock), 1980-01-01 00:00:00 when there is none.
void MboxFromLine(const MailMessage& message, const MessageAddresses& addresses, std::string& out);
