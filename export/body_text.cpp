#include "export/body_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "export/identity.h"

namespace {

constexpr char Escape = '\x1B';
// Longer than any colour sequence: a run this long is kept as the bytes it is.
constexpr std::size_t MaxHeldSequence = 32;
// Quoted-printable lines hold at most 76 characters, the "=" of a soft break included.
constexpr std::size_t QpLineLimit = 76;
// U+2400, the picture of NUL.
constexpr std::string_view NulPicture = "\xE2\x90\x80";

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The bytes of a sequence that are parameters or intermediates: digits, ";", "?", blanks ...
bool InsideSequence(char c) {
    return c >= 0x20 && c <= 0x3F;
}

// Bytes that stop a plain line: a byte beyond ASCII, ESC, NUL, LF, Ctrl-Z, and CR, which ends it.
bool StopsPlain(unsigned char byte) {
    return byte >= 0x80 || byte == 0x1B || byte == 0 || byte == '\n' || byte == 0x1A ||
           byte == '\r';
}

// The first byte from at on that stops a plain line, or end; eight bytes at a time.
const char* FindStop(const char* at, const char* end) {
    constexpr std::uint64_t Ones = 0x0101010101010101ULL;
    constexpr std::uint64_t Highs = 0x8080808080808080ULL;
    while (end - at >= 8) {
        // The first byte the lowest.
        std::uint64_t word = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&word, at, sizeof word);
        } else {
            for (unsigned i = 0; i < 8; ++i)
                word |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8U * i);
        }
        // Every stop is beyond ASCII or a control below 0x20: the high bit of a byte that is
        // one of those is set, and maybe of bytes behind it (a borrow), never of one in front;
        // a control that is no stop (a TAB) is passed over.
        for (std::uint64_t flags = (word & Highs) | ((word - Ones * 0x20) & ~word & Highs);
             flags != 0; flags &= flags - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(flags)) / 8;
            if (StopsPlain(static_cast<unsigned char>(at[i]))) return at + i;
        }
        at += 8;
    }
    while (at != end && !StopsPlain(static_cast<unsigned char>(*at))) ++at;
    return at;
}

// True when the bytes pass as they are: ASCII with no escape, NUL, LF or Ctrl-Z (or CR).
bool IsPlain(std::string_view bytes) {
    return FindStop(bytes.data(), bytes.data() + bytes.size()) == bytes.data() + bytes.size();
}

void AppendText(const BodyConverter& converter, std::string_view bytes, std::string& out) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t plain = at;
        while (plain < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[plain]);
            if (byte >= 0x80 || byte == '\n' || byte == 0) break;
            ++plain;
        }
        out.append(bytes.data() + at, plain - at);
        if (plain == bytes.size()) break;
        const char c = bytes[plain];
        at = plain + 1;
        if (c == 0) {
            out += NulPicture;
        } else if (c == '\n') {
            out += '\n';
        } else {
            AppendCodePoint(CodePoint(converter.Page, static_cast<unsigned char>(c)), out);
        }
    }
}

void ReleaseHeld(BodyConverter& converter, std::string& out) {
    std::string held = std::move(converter.Held);
    converter.Held.clear();
    AppendText(converter, held, out);
}

// Quoted-printable, a character at a time, keeping each line within the limit and the blanks at
// a line's end encoded.
struct QpEncoder {
    std::size_t Column = 0;
    // A blank or TAB not yet written: whether it ends its line is not known yet.
    char Pending = 0;
};

void QpPut(QpEncoder& qp, std::string_view piece, std::string& out) {
    if (qp.Column + piece.size() > QpLineLimit - 1) {
        out += "=\n";
        qp.Column = 0;
    }
    out += piece;
    qp.Column += piece.size();
}

void QpReleasePending(QpEncoder& qp, std::string& out) {
    if (qp.Pending != 0) {
        const char blank = qp.Pending;
        qp.Pending = 0;
        QpPut(qp, std::string_view(&blank, 1), out);
    }
}

void QpEncode(QpEncoder& qp, std::string_view text, std::string& out) {
    constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        if (c == '\n') {
            if (qp.Pending != 0) {
                const auto byte = static_cast<unsigned char>(qp.Pending);
                qp.Pending = 0;
                const char encoded[] = {'=', Hex[byte >> 4], Hex[byte & 0xF]};
                QpPut(qp, std::string_view(encoded, 3), out);
            }
            out += '\n';
            qp.Column = 0;
            continue;
        }
        QpReleasePending(qp, out);
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ' || c == '\t') {
            qp.Pending = c;
        } else if (byte >= 0x21 && byte <= 0x7E && c != '=') {
            QpPut(qp, std::string_view(&c, 1), out);
        } else {
            const char encoded[] = {'=', Hex[byte >> 4], Hex[byte & 0xF]};
            QpPut(qp, std::string_view(encoded, 3), out);
        }
    }
}

// The common case walked without pieces: lines of plain text, each ending in CR LF, in the
// window of the file as it stands, from the cursor on. Gives each line's bytes (which its CR LF
// follows in the window) to each, and the raw bytes walked (the lines with their CR LF, as a
// piece-wise read adds them) to span, and stops in front of the first line that is not so, or at
// the window's end.
// With known, the lines were found plain before, and only their ends are looked for.
template <bool Known, typename Line, typename Span>
void WalkPlainLines(ByteFile& file, BodyCursor& cursor, Line&& each, Span&& span) {
    if (cursor.InLine || cursor.LinesLeft == 0 || cursor.At >= cursor.End ||
        ByteAt(file, cursor.At) < 0)
        return;
    const char* const begin = file.Window.data() + (cursor.At - file.WindowStart);
    const char* const end = file.Window.data() + file.Window.size();
    const char* at = begin;
    while (cursor.LinesLeft > 0 && at != end) {
        const char* carriageReturn = nullptr;
        if constexpr (Known) {
            carriageReturn =
                static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
            if (carriageReturn == nullptr) carriageReturn = end;
        } else {
            carriageReturn = FindStop(at, end);
        }
        if (carriageReturn == end || *carriageReturn != '\r' || carriageReturn + 1 == end ||
            carriageReturn[1] != '\n')
            break;
        const std::string_view line(at, static_cast<std::size_t>(carriageReturn - at));
        if (cursor.At + line.size() + 2 > cursor.End) break;
        each(line);
        at = carriageReturn + 2;
        cursor.At += line.size() + 2;
        --cursor.LinesLeft;
    }
    span(std::string_view(begin, static_cast<std::size_t>(at - begin)));
}

}  // namespace

void ConvertPiece(BodyConverter& converter, std::string_view bytes, bool lineEnds,
                  std::string& out) {
    if (converter.KeepAnsi) {
        AppendText(converter, bytes, out);
    } else {
        std::size_t at = 0;
        while (at < bytes.size()) {
            if (converter.Held.empty()) {
                const std::size_t escape = bytes.find(Escape, at);
                const std::size_t end = escape == std::string_view::npos ? bytes.size() : escape;
                AppendText(converter, bytes.substr(at, end - at), out);
                at = end;
                if (at == bytes.size()) break;
                converter.Held += bytes[at++];
                continue;
            }
            const char c = bytes[at];
            if (converter.Held.size() == 1) {
                if (c == '[') {
                    converter.Held += c;
                    ++at;
                } else {
                    ReleaseHeld(converter, out);
                }
            } else if (IsLetter(c)) {
                converter.Held.clear();  // a whole sequence: taken out
                ++at;
            } else if (InsideSequence(c) && converter.Held.size() < MaxHeldSequence) {
                converter.Held += c;
                ++at;
            } else {
                ReleaseHeld(converter, out);
            }
        }
        if (lineEnds) ReleaseHeld(converter, out);
    }
    if (lineEnds) out += '\n';
}

bool MeasureBody(ByteFile& file, const MailMessage& message, BodyConverter converter,
                 bool linesInRange, Digest& digest, BodyMeasure& measure) {
    measure = BodyMeasure{};
    BodyCursor cursor = StartBody(message);
    LinePiece piece;
    std::string text;
    std::uint64_t line = 0;
    for (;;) {
        for (std::uint64_t walked = 1; walked != 0 && converter.Held.empty();) {
            walked = cursor.At;
            WalkPlainLines<false>(
                file, cursor,
                [&](std::string_view plain) {
                    measure.LongestLine =
                        std::max<std::uint64_t>(measure.LongestLine, plain.size());
                },
                [&](std::string_view raw) { AddBytes(digest, raw); });
            walked = cursor.At - walked;
        }
        if (linesInRange && !cursor.InLine && cursor.LinesLeft > 0 &&
            (cursor.At >= cursor.End || TextEndsAt(file, cursor.At))) {
            measure.RanOut = true;
        }
        if (!NextBodyPiece(file, cursor, piece)) break;
        measure.Plain = false;
        AddBytes(digest, piece.Bytes);
        if (piece.LineEnds) AddBytes(digest, "\r\n");
        if (converter.Held.empty() && IsPlain(piece.Bytes)) {
            line += piece.Bytes.size();
            if (piece.LineEnds) {
                measure.LongestLine = std::max(measure.LongestLine, line);
                line = 0;
            }
            continue;
        }
        text.clear();
        ConvertPiece(converter, piece.Bytes, piece.LineEnds, text);
        std::size_t at = 0;
        for (;;) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                line += text.size() - at;
                break;
            }
            measure.LongestLine = std::max(measure.LongestLine, line + (end - at));
            line = 0;
            at = end + 1;
        }
    }
    if (linesInRange && cursor.At > cursor.End) measure.RanOut = true;
    return file.Error == 0;
}

bool WriteBody(ByteFile& file, const MailMessage& message, BodyConverter converter,
               bool quotedPrintable, bool knownPlain, OutputFile& out) {
    BodyCursor cursor = StartBody(message);
    LinePiece piece;
    std::string text;
    std::string encoded;
    QpEncoder qp;
    for (;;) {
        for (std::uint64_t walked = 1; walked != 0 && !quotedPrintable && converter.Held.empty();) {
            walked = cursor.At;
            const auto put = [&](std::string_view plain) {
                PutCrLfLine(out, std::string_view(plain.data(), plain.size() + 2));
            };
            const auto none = [](std::string_view) {};
            if (knownPlain) {
                WalkPlainLines<true>(file, cursor, put, none);
            } else {
                WalkPlainLines<false>(file, cursor, put, none);
            }
            walked = cursor.At - walked;
        }
        if (out.Error != 0) return true;
        if (!NextBodyPiece(file, cursor, piece)) break;
        if (!quotedPrintable && converter.Held.empty() && IsPlain(piece.Bytes)) {
            if (piece.LineEnds) {
                PutLine(out, piece.Bytes);
            } else {
                Put(out, piece.Bytes);
            }
            if (out.Error != 0) return true;
            continue;
        }
        text.clear();
        ConvertPiece(converter, piece.Bytes, piece.LineEnds, text);
        if (quotedPrintable) {
            encoded.clear();
            QpEncode(qp, text, encoded);
            Put(out, encoded);
        } else {
            Put(out, text);
        }
        if (out.Error != 0) return true;
    }
    return file.Error == 0;
}
