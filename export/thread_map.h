// The threads of a folder: which message each reply answers. A reply names the number of the
// message it answers; that message is the one with that number on the same board and in the
// same conference of the folder: the nearest one in front of the reply, or when there is none
// in front, the only one behind it (none when several stand behind it). A reply that would end
// up answering itself through others loses the links that point forward in that loop.
//
// A first pass over the folder adds every message; the map keeps about 40 bytes a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mail/message.h"

inline constexpr std::uint32_t NoMessage = UINT32_MAX;
// References name the thread's first message and at most this many nearest ones above.
inline constexpr std::size_t MaxReferences = 10;

struct ThreadRecord {
    std::uint64_t Digest = 0;
    // Digests of the board, conference and number the message has, and the one it answers; 0
    // for none.
    std::uint64_t OwnKey = 0;
    std::uint64_t AnswersKey = 0;
    std::uint32_t Entry = 0;
    std::uint32_t Parent = NoMessage;
    std::uint32_t Root = NoMessage;
    // What the first pass learnt of the body: it needs quoted-printable, it cannot be
    // exported, it is plain text in CR LF lines.
    bool QuotedPrintable = false;
    bool Skipped = false;
    bool Plain = false;
};

struct ThreadMap {
    std::vector<ThreadRecord> Records;
};

// Adds the next message of the folder; a skipped one answers nothing and is answered by none.
void AddToThreadMap(ThreadMap& map, const MailMessage& message, std::uint64_t digest,
                    bool quotedPrintable, bool skipped, bool plain);

// Finds every reply's message once all are added.
void ResolveThreads(ThreadMap& map);

// The records of the thread above a message, first the thread's first message, last the one it
// answers; empty when it answers none.
[[nodiscard]] std::vector<std::uint32_t> ReferencesOf(const ThreadMap& map, std::uint32_t index);
