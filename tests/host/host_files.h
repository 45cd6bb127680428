// Small steps through the host, for the tests' own checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

// The bytes of a file read through HostOpen, or nothing when it does not open.
[[nodiscard]] std::optional<std::string> ReadThroughHost(std::string_view dosName);
// Every name a search gives, in its order; empty when find-first fails.
[[nodiscard]] std::vector<std::string> SearchNames(std::string_view pattern,
                                                   std::uint8_t mask = EveryEntry);
// Whether HostOpen succeeds (the handle is closed again).
[[nodiscard]] bool Opens(std::string_view dosName, HostAccess access);
// Creates a file through the host with these bytes; false when any step fails.
[[nodiscard]] bool CreateThroughHost(std::string_view dosName, std::string_view bytes = "");
