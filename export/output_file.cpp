/*
 * Buffers the text of an output file, converts its line ends and adds the mboxrd quotes.
 * CreateOutput resets the state, the Put functions append to the buffer and drain it when it is
 * large, and CloseOutput writes the rest. At the start of a line Put holds back ">" and the
 * letters of "From " as two counters, so a line may arrive in pieces of any size. The first
 * failure stays in Error until the next CreateOutput.
 */
#include "export/output_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t DrainAt = std::size_t{256} * 1024;
constexpr std::string_view FromWord = "From ";

void AppendLineEnd(OutputFile& out) {
    if (out.Crlf) out.Buffer += '\r';
    out.Buffer += '\n';
}

// The ">" and the part of "From " held at the start of a line, as they were.
void ReleaseHeld(OutputFile& out) {
    // Quotes is only a count, so a line of millions of ">" takes no memory while held. Writing it
    // out 4096 at a time, with drains between, keeps the buffer small here too.
    while (out.Quotes > 0) {
        const std::size_t some =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.Quotes, 4096));
        out.Buffer.append(some, '>');
        out.Quotes -= some;
        if (out.Buffer.size() >= DrainAt) (void)Drain(out);
    }
    out.Buffer += FromWord.substr(0, out.FromMatched);
    out.FromMatched = 0;
    out.AtLineStart = false;
}

// The ">" a whole line needs, with nothing held in front of it: its own ">" and "From " are all
// there is.
void QuoteWholeLine(OutputFile& out, std::string_view line) {
    // A cheap test that spares most lines the search: no other first character can lead to a
    // quote.
    if (!line.empty() && (line.front() == '>' || line.front() == 'F')) {
        // A line of nothing but ">" gives npos, which min turns into the line's size, so the
        // substr below is empty. In ">>From x" it is 2, the rest matches, and the line goes out as
        // ">>>From x".
        const std::size_t quotes = std::min(line.find_first_not_of('>'), line.size());
        if (line.substr(quotes).starts_with(FromWord)) out.Buffer += '>';
    }
}

}  // namespace

int CreateOutput(OutputFile& out, std::string_view path, bool crlf, bool quoteFrom) {
    out.Path = path;
    out.Buffer.clear();
    out.Crlf = crlf;
    out.QuoteFrom = quoteFrom;
    // The same OutputFile serves one message after another, so nothing held from the last file may
    // reach this one.
    out.AtLineStart = true;
    out.Quotes = 0;
    out.FromMatched = 0;
    out.Error = HostCreatePath(path, out.File);
    return out.Error;
}

void Put(OutputFile& out, std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        if (out.QuoteFrom && out.AtLineStart) {
            const char c = text[at];
            if (c == '\n') {
                ReleaseHeld(out);
                AppendLineEnd(out);
                out.AtLineStart = true;
                ++at;
                continue;
            }
            if (out.FromMatched == 0 && c == '>') {
                ++out.Quotes;
                ++at;
                continue;
            }
            // On a match the letter is held, not written. ">Frx" counts one quote and two letters;
            // the x then fails, ReleaseHeld writes ">Fr", and the x is taken again as plain text
            // in the next round.
            if (c == FromWord[out.FromMatched]) {
                ++at;
                if (++out.FromMatched == FromWord.size()) {
                    // The added ">" goes ahead of the held ones, which look the same. ReleaseHeld
                    // also clears AtLineStart, so FromWord is not indexed past its end.
                    out.Buffer += '>';
                    ReleaseHeld(out);
                }
                continue;
            }
            ReleaseHeld(out);
            continue;
        }
        const char* begin = text.data() + at;
        const void* found = std::memchr(begin, '\n', text.size() - at);
        const std::size_t length =
            found == nullptr ? text.size() - at
                             : static_cast<std::size_t>(static_cast<const char*>(found) - begin);
        out.Buffer.append(begin, length);
        at += length;
        if (found != nullptr) {
            AppendLineEnd(out);
            out.AtLineStart = true;
            ++at;
        }
        if (out.Buffer.size() >= DrainAt) (void)Drain(out);
    }
    // The branches for the start of a line skip the check in the loop, so a text of many empty
    // lines is checked here.
    if (out.Buffer.size() >= DrainAt) (void)Drain(out);
}

void PutLine(OutputFile& out, std::string_view line) {
    if (!out.AtLineStart || !out.QuoteFrom) {
        out.Buffer += line;
    } else if (out.Quotes == 0 && out.FromMatched == 0) {
        QuoteWholeLine(out, line);
        out.Buffer += line;
    } else {
        Put(out, line);
        // Still at the line start means that the whole line is held, as with ">>" or "From"
        // without its space; it must go out before the line end.
        if (out.AtLineStart) ReleaseHeld(out);
    }
    AppendLineEnd(out);
    out.AtLineStart = true;
    if (out.Buffer.size() >= DrainAt) (void)Drain(out);
}

void PutCrLfLine(OutputFile& out, std::string_view lineAndEnd) {
    // The caller must pass at least the CR LF; a shorter view would make the subtraction wrap.
    const std::string_view line = lineAndEnd.substr(0, lineAndEnd.size() - 2);
    if (out.AtLineStart && out.QuoteFrom && (out.Quotes != 0 || out.FromMatched != 0)) {
        PutLine(out, line);
        return;
    }
    if (out.AtLineStart && out.QuoteFrom) QuoteWholeLine(out, line);
    // The line and its end in one append: the CR LF as it is, or the CR's place taken by the LF.
    if (out.Crlf) {
        out.Buffer += lineAndEnd;
    } else {
        // For "ab" CR LF this appends "ab" and the CR, then overwrites the CR with the LF.
        out.Buffer.append(lineAndEnd.data(), lineAndEnd.size() - 1);
        out.Buffer.back() = '\n';
    }
    out.AtLineStart = true;
    if (out.Buffer.size() >= DrainAt) (void)Drain(out);
}

void PutRaw(OutputFile& out, std::string_view text) {
    for (;;) {
        const std::size_t lineFeed = text.find('\n');
        out.Buffer.append(text.substr(0, lineFeed));
        if (lineFeed == std::string_view::npos) break;
        AppendLineEnd(out);
        text.remove_prefix(lineFeed + 1);
    }
    out.AtLineStart = true;
}

int Drain(OutputFile& out) {
    if (out.Error == 0 && !out.Buffer.empty()) out.Error = HostWritePath(out.File, out.Buffer);
    // Cleared after a failure too, so callers that ignore the result can go on putting text
    // without the buffer growing; that text is dropped.
    out.Buffer.clear();
    return out.Error;
}

int CloseOutput(OutputFile& out, bool sync, bool hasTime, std::int64_t seconds) {
    (void)Drain(out);
    // The time goes before the flush, so that it reaches the disk with the data.
    if (out.Error == 0 && hasTime) out.Error = HostSetPathTime(out.File, seconds);
    if (out.Error == 0 && sync) out.Error = HostSyncPath(out.File);
    // Closed even after a failure, so the file is not left open; the close's own code counts only
    // if nothing failed before it.
    const int closed = HostClosePath(out.File);
    if (out.Error == 0) out.Error = closed;
    return out.Error;
}
