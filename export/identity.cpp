/*
 * Turns folder bytes into two kinds of identifier: readable labels and addresses, and a 64-bit
 * digest that ends up in message IDs. Labels come from one pass that keeps ASCII letters and
 * digits, and borrow a short digest when that pass lost too much. A message's digest starts with
 * its header fields, takes further bytes through AddBytes, and is read with DigestValue before an
 * ID is built from it. The Digest passed along holds all the running state, so the order of the
 * calls decides the result.
 */
#include "export/identity.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace {

constexpr std::size_t MaxLocalPart = 64;
constexpr std::size_t MaxLabel = 63;
constexpr std::size_t DigestDigits = 8;
constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ULL;

// Spreads the state over all 64 bits. Each step can be undone (a shifted xor, or a product with an
// odd number), so two different inputs never give the same output.
std::uint64_t Mix(std::uint64_t value) {
    value ^= value >> 30U;
    value *= 0xBF58476D1CE4E5B9ULL;
    value ^= value >> 27U;
    value *= 0x94D049BB133111EBULL;
    return value ^ (value >> 31U);
}

// Eight bytes as a number, the first the lowest, whatever the machine's byte order.
std::uint64_t WordAt(const char* bytes) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Copied rather than read through a cast pointer, since bytes may start at any alignment.
        std::memcpy(&word, bytes, sizeof word);
    } else {
        for (unsigned i = 0; i < 8; ++i)
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8U * i);
    }
    return word;
}

void AddWord(Digest& digest, std::uint64_t word) {
    digest.State = (digest.State ^ word) * Multiplier;
    digest.State ^= digest.State >> 29U;
}

// Fills from the right and keeps only the lowest digits: 0x1ab in 4 digits gives "01ab", while a
// 64-bit value in 8 digits loses its upper half.
void AppendHex(std::string& out, std::uint64_t value, std::size_t digits) {
    constexpr char Digits[] = "0123456789abcdef";
    const std::size_t start = out.size();
    out.append(digits, '0');
    for (std::size_t i = digits; i-- > 0;) {
        out[start + i] = Digits[value & 0xFU];
        value >>= 4U;
    }
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Appends the runs of letters and digits of bytes, lower case, joined by separator, cut to limit,
// with a digest of the bytes (letter case aside) where anything was lost; fallback when nothing
// is there.
void AppendNamed(std::string& out, std::string_view bytes, char separator, std::size_t limit,
                 std::string_view fallback) {
    const std::size_t start = out.size();
    // A separator waits here until the next letter or digit, so none can lead, trail or double:
    // "J. R. Smith" with '.' gives "j.r.smith".
    bool apart = false;
    bool beyondAscii = false;
    for (const char byte : bytes) {
        const char c = LowerAscii(byte);
        if (static_cast<unsigned char>(byte) >= 0x80) beyondAscii = true;
        if (IsLetterOrDigit(c)) {
            if (apart && out.size() != start) out += separator;
            out += c;
            apart = false;
        } else {
            apart = true;
        }
    }
    const std::size_t length = out.size() - start;
    // Bytes beyond ASCII skip the fallback: a name made only of them becomes its digest alone.
    if (length == 0 && !beyondAscii) {
        out += fallback;
        return;
    }
    if (!beyondAscii && length <= limit) return;
    Digest digest;
    for (const char byte : bytes) {
        const char c = LowerAscii(byte);
        AddBytes(digest, std::string_view(&c, 1));
    }
    // With limit 64, 55 characters stay, leaving room for the separator and 8 digits. The limit
    // must be at least 9, or the subtraction wraps. A cut just after a separator would double it,
    // hence the trimming that follows.
    out.resize(start + std::min(length, limit - DigestDigits - 1));
    while (out.size() != start && out.back() == separator) out.pop_back();
    if (out.size() != start) out += separator;
    AppendHex(out, DigestValue(digest), DigestDigits);
}

std::string Named(std::string_view bytes, char separator, std::size_t limit,
                  std::string_view fallback) {
    std::string named;
    AppendNamed(named, bytes, separator, limit, fallback);
    return named;
}

void AppendUniquePart(std::string& out, std::uint32_t entry, std::uint64_t digest) {
    char digits[16];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), entry);
    const auto length = static_cast<std::size_t>(result.ptr - digits);
    // Pads to five digits but never cuts: 7 gives "00007", 123456 stays whole.
    if (length < 5) out.append(5 - length, '0');
    out.append(digits, length);
    out += '.';
    AppendHex(out, digest, 16);
}

}  // namespace

// Between calls fewer than 8 bytes are pending. After 5 bytes, a piece of 6 completes the word
// with 3 and leaves 3 pending, so words fall at the same places however the bytes are divided.
void AddBytes(Digest& digest, std::string_view bytes) {
    digest.Length += bytes.size();
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    // Byte by byte where few bytes go: most fields are short.
    if (digest.PendingBytes != 0) {
        while (left != 0 && digest.PendingBytes < 8) {
            digest.Pending[digest.PendingBytes++] = *at++;
            --left;
        }
        if (digest.PendingBytes < 8) return;
        AddWord(digest, WordAt(digest.Pending));
        digest.PendingBytes = 0;
    }
    for (; left >= 8; at += 8, left -= 8) AddWord(digest, WordAt(at));
    for (std::size_t i = 0; i < left; ++i) digest.Pending[i] = at[i];
    digest.PendingBytes = static_cast<unsigned>(left);
}

void AddField(Digest& digest, std::string_view bytes) {
    char length[24];
    // One place is held back for the colon. "ab", "c" goes in as "2:ab1:c", but "a", "bc" as
    // "1:a2:bc".
    const auto result = std::to_chars(std::begin(length), std::end(length) - 1, bytes.size());
    *result.ptr = ':';
    AddBytes(digest, std::string_view(length, static_cast<std::size_t>(result.ptr + 1 - length)));
    AddBytes(digest, bytes);
}

void AddNumberField(Digest& digest, std::uint64_t number) {
    char text[24];
    const auto result = std::to_chars(std::begin(text), std::end(text), number);
    AddField(digest, std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

// Works on a copy of the state, so more bytes may be added afterwards. The last word is filled up
// with zeros; mixing in the length tells a short ending from one with real NUL bytes.
std::uint64_t DigestValue(const Digest& digest) {
    std::uint64_t state = digest.State;
    if (digest.PendingBytes != 0) {
        char last[8] = {};
        std::memcpy(last, digest.Pending, digest.PendingBytes);
        state = (state ^ WordAt(last)) * Multiplier;
    }
    return Mix(state ^ digest.Length);
}

std::string MadeUpAddress(std::string_view name, std::string_view board) {
    std::string address;
    AppendMadeUpAddress(address, name, BoardLabel(board));
    return address;
}

std::string BoardLabel(std::string_view board) {
    return LabelOf(board, "no-board");
}

void AppendMadeUpAddress(std::string& out, std::string_view name, std::string_view boardLabel) {
    AppendNamed(out, name, '.', MaxLocalPart, "unknown");
    out += '@';
    out += boardLabel;
    out += ".invalid";
}

std::string LabelOf(std::string_view bytes, std::string_view fallback) {
    return Named(bytes, '-', MaxLabel, fallback);
}

Digest StartMessageDigest(std::string_view folderName, const MailMessage& message) {
    Digest digest;
    AddField(digest, folderName);
    AddNumberField(digest, message.Entry);
    // An empty field still adds "0:", so a value moving from one field to its neighbour changes
    // the digest. Reordering this list would change the digests and the IDs made from them.
    for (const std::string* field :
         {&message.From, &message.To, &message.Subject, &message.Number, &message.ReplyTo,
          &message.Board, &message.ConferenceName, &message.DateText, &message.TimeText}) {
        AddField(digest, *field);
    }
    AddNumberField(digest, message.ConferenceNumber);
    AddField(digest, message.Private ? "private" : "public");
    for (const HeaderLine& line : message.HeaderLines) {
        // The reading mark is rewritten by mail readers; the rest of the header stays.
        if (line.Key == "Flags") continue;
        AddField(digest, line.Key);
        AddField(digest, line.Value);
    }
    return digest;
}

std::string UniquePartOf(std::uint32_t entry, std::uint64_t digest) {
    std::string place;
    AppendUniquePart(place, entry, digest);
    return place;
}

std::string MessageIdOf(std::uint32_t entry, std::uint64_t digest, std::string_view folderLabel) {
    std::string id;
    AssignMessageId(id, entry, digest, folderLabel);
    return id;
}

void AssignMessageId(std::string& out, std::uint32_t entry, std::uint64_t digest,
                     std::string_view folderLabel) {
    // Overwrites out first, so folderLabel must not point into it.
    out.assign(1, '<');
    AppendUniquePart(out, entry, digest);
    out += '@';
    out += folderLabel;
    out += ".refolder.invalid>";
}
