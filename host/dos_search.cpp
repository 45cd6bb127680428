/*
 * Turns the entries a host collected into a search stepped through by index.
 */
#include "host/dos_search.h"

#include <algorithm>

void OrderMatches(std::vector<HostEntry>& matches) {
    const auto byName = [](const HostEntry& a, const HostEntry& b) { return a.Name < b.Name; };
    // Stability keeps equal names in found order, so unique, which drops only adjacent repeats,
    // leaves the first found.
    std::stable_sort(matches.begin(), matches.end(), byName);
    const auto sameName = [](const HostEntry& a, const HostEntry& b) { return a.Name == b.Name; };
    matches.erase(std::unique(matches.begin(), matches.end(), sameName), matches.end());
}

int FirstMatch(int found, HostSearch& search, HostEntry& entry) {
    if (found != 0) {
        search = HostSearch{};
        return found;
    }
    // Success with no entries still comes back as NoMoreFiles.
    return NextMatch(search, entry);
}

int NextMatch(HostSearch& search, HostEntry& entry) {
    if (search.Next >= search.Matches.size()) return NoMoreFiles;
    entry = search.Matches[search.Next++];
    return 0;
}
