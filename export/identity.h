// What makes an exported message recognisable: the address made up for a name on a board, and a
// digest of the folder's own bytes, from which its Message-ID and its Maildir name come. Both
// work on the folder's bytes, never on converted text, so that the code page chosen for the
// export changes neither.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mail/message.h"

// The made-up address of a name on a board, under the reserved top-level domain ".invalid": a
// local part of lower-case letters and digits in dot-separated runs (at most 64 octets) and one
// label made of the board's name (letters, digits and inner hyphens, at most 63). A name or a
// board with bytes beyond ASCII, or cut to fit, carries a short digest of its bytes, so that
// different names stay different. The same name on the same board always gives the same address.
[[nodiscard]] std::string MadeUpAddress(std::string_view name, std::string_view board);
// The same in two steps, for a run of messages from one board: the board's label once, then the
// address of each name, appended to out.
[[nodiscard]] std::string BoardLabel(std::string_view board);
void AppendMadeUpAddress(std::string& out, std::string_view name, std::string_view boardLabel);

// A label of letters, digits and inner hyphens for a name (at most 63), with a digest as above;
// fallback when nothing of it is left.
[[nodiscard]] std::string LabelOf(std::string_view bytes, std::string_view fallback);

// A 64-bit digest of bytes given a piece at a time; the same bytes in other pieces give the same
// digest.
struct Digest {
    std::uint64_t State = 0x243F6A8885A308D3ULL;
    // The bytes of a word not yet whole.
    char Pending[8] = {};
    unsigned PendingBytes = 0;
    std::uint64_t Length = 0;
};

void AddBytes(Digest& digest, std::string_view bytes);
// A text and its length, so that neighbouring fields cannot run into each other.
void AddField(Digest& digest, std::string_view bytes);
// A number's decimal text as a field.
void AddNumberField(Digest& digest, std::uint64_t number);
[[nodiscard]] std::uint64_t DigestValue(const Digest& digest);

// The digest of a message's fields as the folder holds them, beside the folder's name and the
// message's place: its body's bytes are added to it afterwards. Whether it has been read is left
// out, since a mail reader rewrites that.
[[nodiscard]] Digest StartMessageDigest(std::string_view folderName, const MailMessage& message);

// "<00001.0123456789abcdef@LABEL.refolder.invalid>", LABEL made of the folder's name; its part in
// front of the "@" is the Maildir name's unique part.
[[nodiscard]] std::string MessageIdOf(std::uint32_t entry, std::uint64_t digest,
                                      std::string_view folderLabel);
// The same, replacing what out held (to reuse its storage).
void AssignMessageId(std::string& out, std::uint32_t entry, std::uint64_t digest,
                     std::string_view folderLabel);
[[nodiscard]] std::string UniquePartOf(std::uint32_t entry, std::uint64_t digest);
