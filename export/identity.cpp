#include "export/identity.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::size_t MaxLocalPart = 64;
constexpr std::size_t MaxLabel = 63;
constexpr std::size_t DigestDigits = 8;
constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ULL;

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

std::string Hex(std::uint64_t value, std::size_t digits) {
    constexpr char Digits[] = "0123456789abcdef";
    std::string text(digits, '0');
    for (std::size_t i = digits; i-- > 0;) {
        text[i] = Digits[value & 0xFU];
        value >>= 4U;
    }
    return text;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Runs of letters and digits, lower case, joined by separator; marks bytes beyond ASCII.
std::string Runs(std::string_view bytes, char separator, bool& beyondAscii) {
    std::string runs;
    bool apart = false;
    beyondAscii = false;
    for (const char byte : bytes) {
        const char c = LowerAscii(byte);
        if (static_cast<unsigned char>(byte) >= 0x80) beyondAscii = true;
        if (IsLetterOrDigit(c)) {
            if (apart && !runs.empty()) runs += separator;
            runs += c;
            apart = false;
        } else {
            apart = true;
        }
    }
    return runs;
}

// The runs cut to limit, with a digest of the bytes (letter case aside) where anything was
// lost.
std::string Named(std::string_view bytes, char separator, std::size_t limit,
                  std::string_view fallback) {
    bool beyondAscii = false;
    std::string runs = Runs(bytes, separator, beyondAscii);
    if (runs.empty() && !beyondAscii) return std::string(fallback);
    const bool cut = runs.size() > limit;
    if (!beyondAscii && !cut) return runs;
    Digest digest;
    for (const char byte : bytes) {
        const char c = LowerAscii(byte);
        AddBytes(digest, std::string_view(&c, 1));
    }
    runs.resize(std::min(runs.size(), limit - DigestDigits - 1));
    while (!runs.empty() && runs.back() == separator) runs.pop_back();
    if (!runs.empty()) runs += separator;
    return runs + Hex(DigestValue(digest), DigestDigits);
}

}  // namespace

void AddBytes(Digest& digest, std::string_view bytes) {
    digest.Length += bytes.size();
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    if (digest.PendingBytes != 0) {
        const std::size_t some = std::min<std::size_t>(left, 8 - digest.PendingBytes);
        std::memcpy(digest.Pending + digest.PendingBytes, at, some);
        digest.PendingBytes += static_cast<unsigned>(some);
        at += some;
        left -= some;
        if (digest.PendingBytes < 8) return;
        AddWord(digest, WordAt(digest.Pending));
        digest.PendingBytes = 0;
    }
    for (; left >= 8; at += 8, left -= 8) AddWord(digest, WordAt(at));
    std::memcpy(digest.Pending, at, left);
    digest.PendingBytes = static_cast<unsigned>(left);
}

void AddField(Digest& digest, std::string_view bytes) {
    const std::string length = std::to_string(bytes.size()) + ":";
    AddBytes(digest, length);
    AddBytes(digest, bytes);
}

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
    return Named(name, '.', MaxLocalPart, "unknown") + "@" + LabelOf(board, "no-board") +
           ".invalid";
}

std::string LabelOf(std::string_view bytes, std::string_view fallback) {
    return Named(bytes, '-', MaxLabel, fallback);
}

Digest StartMessageDigest(std::string_view folderName, const MailMessage& message) {
    Digest digest;
    AddField(digest, folderName);
    AddField(digest, std::to_string(message.Entry));
    for (const std::string* field :
         {&message.From, &message.To, &message.Subject, &message.Number, &message.ReplyTo,
          &message.Board, &message.ConferenceName, &message.DateText, &message.TimeText}) {
        AddField(digest, *field);
    }
    AddField(digest, std::to_string(message.ConferenceNumber));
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
    std::string place = std::to_string(entry);
    if (place.size() < 5) place.insert(0, 5 - place.size(), '0');
    return place + "." + Hex(digest, 16);
}

std::string MessageIdOf(std::uint32_t entry, std::uint64_t digest, std::string_view folderLabel) {
    return "<" + UniquePartOf(entry, digest) + "@" + std::string(folderLabel) +
           ".refolder.invalid>";
}
