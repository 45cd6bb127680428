#include "check/stream_hash.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t Spread = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t Stir = 0xBF58476D1CE4E5B9ULL;

void MixWord(StreamHash& hash, std::uint64_t word) {
    hash.State = std::rotl(hash.State ^ (word * Spread), 29) * Stir;
}

// splitmix64's finish: every bit of the state reaches every bit of the value.
std::uint64_t Finish(std::uint64_t z) {
    z = (z ^ (z >> 30U)) * Stir;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
}

}  // namespace

void HashBytes(StreamHash& hash, std::string_view bytes) {
    hash.Length += bytes.size();
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    // Pending words are filled in memory order, as whole words are loaded, so that the value does
    // not depend on where the pieces were cut.
    auto* pending = reinterpret_cast<char*>(&hash.Pending);
    if (hash.PendingBytes != 0) {
        const std::size_t fill = std::min<std::size_t>(left, 8 - hash.PendingBytes);
        std::memcpy(pending + hash.PendingBytes, at, fill);
        hash.PendingBytes += static_cast<unsigned>(fill);
        at += fill;
        left -= fill;
        if (hash.PendingBytes < 8) return;
        MixWord(hash, hash.Pending);
        hash.Pending = 0;
        hash.PendingBytes = 0;
    }
    while (left >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        MixWord(hash, word);
        at += 8;
        left -= 8;
    }
    std::memcpy(pending, at, left);
    hash.PendingBytes = static_cast<unsigned>(left);
}

std::uint64_t HashValue(const StreamHash& hash) {
    StreamHash last = hash;
    if (last.PendingBytes != 0) MixWord(last, last.Pending);
    MixWord(last, last.Length);
    return Finish(last.State);
}

std::uint64_t CombineHashes(std::uint64_t first, std::uint64_t second) {
    return Finish(first * Spread + std::rotl(second, 17));
}
