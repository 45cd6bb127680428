// A 64-bit hash of a byte stream that comes in pieces: the same bytes give the same value however
// they are cut. Fast rather than strong: it picks the candidates that a byte comparison confirms.
#pragma once

#include <cstdint>
#include <string_view>

struct StreamHash {
    std::uint64_t State = 0x243F6A8885A308D3ULL;
    std::uint64_t Pending = 0;
    unsigned PendingBytes = 0;
    std::uint64_t Length = 0;
};

void HashBytes(StreamHash& hash, std::string_view bytes);
[[nodiscard]] std::uint64_t HashValue(const StreamHash& hash);

// One value from two, in order.
[[nodiscard]] std::uint64_t CombineHashes(std::uint64_t first, std::uint64_t second);
