/*
 * Searches the last bytes backwards for a line end, then forwards from behind it for the first
 * Ctrl-Z.
 */
#include "runtime/text_rules.h"

#include <string_view>

std::size_t AppendCut(std::span<const char> tail) {
    std::size_t from = 0;
    for (std::size_t i = tail.size(); i > 0; --i) {
        if (tail[i - 1] == CarriageReturn || tail[i - 1] == LineFeed) {
            from = i;
            break;
        }
    }
    for (std::size_t i = from; i < tail.size(); ++i) {
        if (tail[i] == CtrlZ) return i;
    }
    return std::string_view::npos;
}
