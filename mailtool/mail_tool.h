// refolder-mail: reads SPEED and OLX folders back, checks them and exports their mail.
#pragma once

#include <string>
#include <vector>

// Runs one command line; gives the exit code: 0 when all went well, 1 when a folder had a
// problem (the others are still done), 2 for a usage error.
[[nodiscard]] int RunMailTool(const std::vector<std::string>& arguments);
