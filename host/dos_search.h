// What every host's directory search does with the entries it found: the order and each name
// once, and how find-first and find-next step through them.
#pragma once

#include "host/host.h"

// DOS's code for "no more files", for a search that has given its last entry.
inline constexpr int NoMoreFiles = 18;

// Puts the entries in the byte order of their DOS names and keeps each name once, the first.
void OrderMatches(std::vector<HostEntry>& matches);

// Ends a find-first whose look at the directory gave found: on failure the search is left
// empty; otherwise it gives the first entry.
[[nodiscard]] int FirstMatch(int found, HostSearch& search, HostEntry& entry);
// The search's next entry; NoMoreFiles when there is none.
[[nodiscard]] int NextMatch(HostSearch& search, HostEntry& entry);
