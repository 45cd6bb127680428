// Arbitrary bytes as a saved folder, read through the POSIX host in a scratch directory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WalkSavedFolder(ReadingFolder(), std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
