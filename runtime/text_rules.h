// The rules of DOS text files that need no file: the bytes that end lines and the text, and
// where appending cuts a file's end-of-file marker.
#pragma once

#include <cstddef>
#include <span>

inline constexpr char CarriageReturn = '\r';
inline constexpr char LineFeed = '\n';
inline constexpr char CtrlZ = '\x1A';

// Opening for appending looks for an end-of-file Ctrl-Z among this many last bytes.
inline constexpr std::size_t CtrlZWindow = 128;

// Where opening for appending cuts a file whose last bytes are tail: at the first Ctrl-Z that
// no CR or LF follows, so that only an end-of-file marker goes. npos when nothing is cut.
[[nodiscard]] std::size_t AppendCut(std::span<const char> tail);
