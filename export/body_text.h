// A message's body as an export carries it: the folder's lines streamed a piece at a time,
// turned into UTF-8, with the ANSI colour sequences (ESC "[" ... a letter) taken out unless they
// are to be kept, a lone LF inside a line taken as the line break it was meant as, and a NUL
// shown by its picture (no message may hold one). Memory stays small whatever the size of the
// body or of a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/output_file.h"
#include "mail/body.h"
#include "mail/code_pages.h"

// A line of more bytes than this cannot go as 8bit; the body then goes as quoted-printable.
inline constexpr std::uint64_t MaxLineOctets = 998;

struct BodyConverter {
    CodePage Page = CodePage::Cp437;
    bool KeepAnsi = false;
    // An escape sequence begun but not yet ended, held until it is known to be one.
    std::string Held;
};

// Appends the UTF-8 text of a piece of the body to out, LF where a line ends.
void ConvertPiece(BodyConverter& converter, std::string_view bytes, bool lineEnds,
                  std::string& out);

// What a first read of the body finds.
struct BodyMeasure {
    std::uint64_t LongestLine = 0;
    // The body's lines ran out of the range it was given (the text ended first).
    bool RanOut = false;
    // Every line is plain ASCII text without controls, ending in CR LF.
    bool Plain = true;
};

// Reads the body once: adds its bytes to the digest and measures its lines. With
// linesInRange, a line the range does not hold, or one that runs past its end, counts as run
// out. False when a read failed.
struct Digest;
[[nodiscard]] bool MeasureBody(ByteFile& file, const MailMessage& message, BodyConverter converter,
                               bool linesInRange, Digest& digest, BodyMeasure& measure);

// Writes the body's text to out, as 8bit or as quoted-printable; knownPlain when a measure found
// it plain, so that only its line ends are looked for. False when a read failed.
[[nodiscard]] bool WriteBody(ByteFile& file, const MailMessage& message, BodyConverter converter,
                             bool quotedPrintable, bool knownPlain, OutputFile& out);
