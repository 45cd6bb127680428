/*
 * Wraps the host's file calls for tests that care about the outcome and not about the error code.
 * A handle opened here is closed before the helper returns, and a failed close counts as a
 * failure.
 */
#include "tests/host/host_files.h"

std::optional<std::string> ReadThroughHost(std::string_view dosName) {
    HostHandle handle = NoHandle;
    if (HostOpen(dosName, HostAccess::Read, handle) != 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    std::size_t got = 0;
    while (HostRead(handle, buffer, got) == 0 && got > 0) bytes.append(buffer, got);
    if (HostClose(handle) != 0) return std::nullopt;
    return bytes;
}

std::vector<std::string> SearchNames(std::string_view pattern, std::uint8_t mask) {
    std::vector<std::string> names;
    HostSearch search;
    HostEntry entry;
    if (HostFindFirst(pattern, mask, search, entry) != 0) return names;
    // Find-first has already filled in the first entry, so it is stored before the next one is
    // asked for.
    do {
        names.push_back(entry.Name);
    } while (HostFindNext(search, entry) == 0);
    return names;
}

bool Opens(std::string_view dosName, HostAccess access) {
    HostHandle handle = NoHandle;
    if (HostOpen(dosName, access, handle) != 0) return false;
    return HostClose(handle) == 0;
}

bool CreateThroughHost(std::string_view dosName, std::string_view bytes) {
    HostHandle handle = NoHandle;
    if (HostCreate(dosName, handle) != 0) return false;
    const bool written = HostWrite(handle, bytes) == 0;
    // The close stands first so that it also runs after a failed write.
    return HostClose(handle) == 0 && written;
}
