/*
 * Turns the host's arguments into string views and hands them to RunRefolder, which never returns.
 */
#include <string>
#include <string_view>
#include <vector>

#include "frame/start_up.h"
#include "host/host.h"

int main(int argc, char** argv) {
    const std::vector<std::string> given = HostArguments(argc, argv);
    const std::vector<std::string_view> arguments(given.begin(), given.end());
    RunRefolder(arguments);
}
