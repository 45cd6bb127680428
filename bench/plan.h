// The plan that the generator writes beside each saved folder and the floor program follows:
// for every message, the bytes that a conversion writes for it, and where in the saved folder
// its body lines stand. With it the floor does a conversion's file work without reading a
// single header line.
//
// Layout, all numbers little-endian as the machine holds them:
//   u32 PlanMagic, u32 message count, u64 size of the saved folder,
//   then per message:
//     u32 n, n bytes: the block's header lines, written before the message text file is reopened
//     u32 n, n bytes: the long-subject line, or nothing
//     u32 pieces, then per piece: u64 offset in the saved folder, u64 length, u8 add CR LF
//     u32 n, n bytes: the index entry's lines after its offset line
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

inline constexpr std::uint32_t PlanMagic = 0x4C504652;  // "RFPL"

struct PlanPiece {
    std::uint64_t Offset = 0;
    std::uint64_t Length = 0;
    bool AddLineEnd = false;
};

inline void PutU32(std::string& out, std::uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void PutU64(std::string& out, std::uint64_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void PutBytes(std::string& out, std::string_view bytes) {
    PutU32(out, static_cast<std::uint32_t>(bytes.size()));
    out += bytes;
}

// Reads a plan from memory; the generator wrote it, so it is trusted.
struct PlanReader {
    const char* At = nullptr;

    std::uint32_t U32() {
        std::uint32_t value = 0;
        std::memcpy(&value, At, sizeof value);
        At += sizeof value;
        return value;
    }
    std::uint64_t U64() {
        std::uint64_t value = 0;
        std::memcpy(&value, At, sizeof value);
        At += sizeof value;
        return value;
    }
    std::string_view Bytes() {
        const std::uint32_t size = U32();
        const std::string_view bytes(At, size);
        At += size;
        return bytes;
    }
    PlanPiece Piece() {
        PlanPiece piece;
        piece.Offset = U64();
        piece.Length = U64();
        piece.AddLineEnd = *At++ != 0;
        return piece;
    }
};
