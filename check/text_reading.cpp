/*
 * Works straight on the window that a ByteFile has loaded, so that long runs are searched with
 * memchr and not byte by byte. The loops take the bytes at their offset from BytesAt, use what the
 * window holds, move on and ask again, so that a line or a range may cross windows. An empty view
 * ends them, at the file's end as after a failed read. Such a view points into the window and must
 * not be used once another window is loaded.
 */
#include "check/text_reading.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/text_rules.h"

namespace {

// The window's bytes from offset on, loading it when it does not hold offset; empty past the end
// or after a failed read.
std::string_view BytesAt(ByteFile& file, std::uint64_t offset) {
    if (ByteAt(file, offset) < 0) return {};
    const std::size_t from = offset - file.WindowStart;
    return {file.Window.data() + from, file.Window.size() - from};
}

}  // namespace

// Goes from window to window until a CR, a Ctrl-Z, the limit or the end stops it. For "ab", CR,
// LF, "cd" it gives Length 2 and Next 4 at offset 0, Length 2 and Next 6 without a line end at
// offset 4, and false at offset 6.
bool NextTextLine(ByteFile& file, std::uint64_t offset, TextLine& line, std::string* text,
                  std::size_t keep, std::uint64_t scanLimit) {
    line = TextLine{};
    line.Begin = offset;
    if (text != nullptr) text->clear();
    std::uint64_t at = offset;
    for (;;) {
        const std::string_view bytes = BytesAt(file, at);
        if (bytes.empty()) break;
        const auto* cr =
            static_cast<const char*>(std::memchr(bytes.data(), CarriageReturn, bytes.size()));
        const std::size_t run =
            cr != nullptr ? static_cast<std::size_t>(cr - bytes.data()) : bytes.size();
        // Searched only up to the CR: a Ctrl-Z behind it belongs to a later line.
        const auto* ctrlZ = static_cast<const char*>(std::memchr(bytes.data(), CtrlZ, run));
        const std::size_t plain =
            ctrlZ != nullptr ? static_cast<std::size_t>(ctrlZ - bytes.data()) : run;
        if (text != nullptr && text->size() < keep) {
            text->append(bytes.substr(0, std::min(plain, keep - text->size())));
        }
        line.Length += plain;
        at += plain;
        if (ctrlZ != nullptr) {
            line.AtCtrlZ = true;
            break;
        }
        // Tested after the whole run is added, so a line over the limit is given up even when its
        // CR is already in the window.
        if (line.Length > scanLimit) {
            line.TooLong = true;
            break;
        }
        if (cr == nullptr) continue;
        ++at;  // the CR
        // The LF may be the first byte of the next window; loading that one makes bytes and cr
        // stale, so neither is used from here on.
        const int after = ByteAt(file, at);
        if (after == LineFeed) {
            ++at;
            line.End = LineEnd::CrLf;
        } else {
            line.End = LineEnd::Cr;
        }
        break;
    }
    line.Next = at;
    // An empty line still moves at past its CR, so false is left for an offset where the text has
    // ended. Next stays on a Ctrl-Z, and asking again from there gives false.
    return at != offset || line.End != LineEnd::None;
}

// An empty range is true without a call. Pieces handed over before a failure are not taken back,
// so a false result means that each has seen only the front of the range.
bool ForEachPiece(ByteFile& file, std::uint64_t from, std::uint64_t to,
                  const std::function<void(std::string_view)>& each) {
    while (from < to) {
        const std::string_view bytes = BytesAt(file, from);
        if (bytes.empty()) return false;
        const std::string_view piece = bytes.substr(
            0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), to - from)));
        each(piece);
        from += piece.size();
    }
    return true;
}

// Needs two separate readers: x must stay valid while y is fetched, and one shared file could load
// another window in between. A failed read ends the count early, just as a differing byte does.
std::uint64_t CommonLength(ByteFile& a, std::uint64_t aFrom, ByteFile& b, std::uint64_t bFrom,
                           std::uint64_t length) {
    std::uint64_t same = 0;
    while (same < length) {
        const std::string_view x = BytesAt(a, aFrom + same);
        const std::string_view y = BytesAt(b, bFrom + same);
        // The two windows rarely end together: with 100 bytes left in x and 40 in y, 40 are
        // compared, and the next turn goes on with the 60 left in x.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>({x.size(), y.size(), length - same}));
        if (n == 0) break;
        const auto mismatch =
            std::mismatch(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin());
        const auto equal = static_cast<std::size_t>(mismatch.first - x.begin());
        same += equal;
        if (equal < n) break;
    }
    return same;
}

// Only the last CtrlZWindow bytes are read, or the whole of a shorter file. AppendCut answers with
// a place in that tail, so start is added to get the file's offset. A failed read counts as no
// cut.
std::uint64_t AppendEnd(ByteFile& file) {
    const std::uint64_t start = file.Size - std::min<std::uint64_t>(file.Size, CtrlZWindow);
    std::vector<char> tail;
    tail.reserve(CtrlZWindow);
    if (!ForEachPiece(file, start, file.Size, [&tail](std::string_view piece) {
            tail.insert(tail.end(), piece.begin(), piece.end());
        })) {
        return file.Size;
    }
    const std::size_t cut = AppendCut(tail);
    return cut == std::string_view::npos ? file.Size : start + cut;
}

// No bytes to compare is true; a file that ends before all of them are matched is false.
bool SameBytesAt(ByteFile& file, std::uint64_t at, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::string_view there = BytesAt(file, at);
        if (there.empty()) return false;
        const std::size_t n = std::min(there.size(), bytes.size());
        if (there.substr(0, n) != bytes.substr(0, n)) return false;
        bytes.remove_prefix(n);
        at += n;
    }
    return true;
}

// For two lines of two bytes, each with CR LF, and stop at 5, the second line begins at 4 and is
// walked to its end: the result is 2 and end is 8, past stop.
std::uint64_t SkipLines(ByteFile& file, std::uint64_t at, std::uint64_t count, std::uint64_t stop,
                        std::uint64_t& end) {
    std::uint64_t found = 0;
    // A line has begun and its end is not found yet: it is walked to its end, whatever stop says.
    bool inLine = false;
    for (;;) {
        if (!inLine && (found == count || at >= stop)) break;
        const std::string_view bytes = BytesAt(file, at);
        // The text ends: the file's end, a failed read, or a Ctrl-Z. A line it cuts ends there.
        if (bytes.empty() || bytes.front() == CtrlZ) {
            if (inLine) ++found;
            break;
        }
        const char* data = bytes.data();
        std::size_t i = 0;
        bool lineFeedBeyond = false;
        bool ctrlZ = false;
        while (i < bytes.size() && (inLine || (found < count && at + i < stop))) {
            const auto* cr =
                static_cast<const char*>(std::memchr(data + i, CarriageReturn, bytes.size() - i));
            const std::size_t run =
                (cr != nullptr ? static_cast<std::size_t>(cr - data) : bytes.size()) - i;
            // Only the line's own bytes are looked at for a Ctrl-Z: a window is many lines.
            if (const auto* z = static_cast<const char*>(std::memchr(data + i, CtrlZ, run))) {
                // A Ctrl-Z at the very start of a line adds no line; with bytes in front of it, in
                // this window or an earlier one, the cut line counts.
                inLine = inLine || z > data + i;
                i = static_cast<std::size_t>(z - data);
                ctrlZ = true;
                break;
            }
            if (cr == nullptr) {
                inLine = true;
                i = bytes.size();
                break;
            }
            i = static_cast<std::size_t>(cr - data) + 1;
            ++found;
            inLine = false;
            if (i == bytes.size()) {
                lineFeedBeyond = true;
                break;
            }
            if (data[i] == LineFeed) ++i;
        }
        at += i;
        if (ctrlZ) {
            if (inLine) ++found;
            break;
        }
        // A CR that ends the window takes the LF at the start of the next one along.
        if (lineFeedBeyond && ByteAt(file, at) == LineFeed) ++at;
    }
    end = at;
    return found;
}
