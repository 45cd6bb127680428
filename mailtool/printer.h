// Everything refolder-mail prints goes through here: standard output buffered and converted to
// UTF-8 at this edge, messages to standard error. Folder text reaches a terminal only with its
// controls made visible, and JSON only as escaped strings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mail/code_pages.h"
#include "mail/mail_folder.h"

struct Printer {
    std::string Buffer;
    CodePage Page = CodePage::Cp437;
    // The first failed write to standard output.
    int Error = 0;
};

// UTF-8 text of the program's own.
void Print(Printer& printer, std::string_view text);
// A host path, which is UTF-8 and no folder text, shown with its controls visible.
void PrintPath(Printer& printer, std::string_view path);
// Folder bytes in the printer's code page, shown with their controls visible.
void PrintShown(Printer& printer, std::string_view bytes);
// The same, cut or blank-filled to exactly width characters.
void PrintColumn(Printer& printer, std::string_view bytes, std::size_t width);
// A JSON string of folder bytes in the printer's code page, quotes included.
void PrintJsonText(Printer& printer, std::string_view bytes);
// A JSON string of the program's own UTF-8 text (a path), quotes included.
void PrintJsonString(Printer& printer, std::string_view text);
// Folder bytes inside a JSON string that is already open.
void PrintJsonPiece(Printer& printer, std::string_view bytes);
void PrintNumber(Printer& printer, std::uint64_t value);
// Bytes exactly as they are (the --raw body).
void PrintBytes(Printer& printer, std::string_view bytes);
// Writes out what is buffered; gives the first failure.
[[nodiscard]] int FlushOutput(Printer& printer);
// Writes out what is buffered and gives a command's exit code: 1 when the output could not be
// written (which it says) or the command found a problem, 0 otherwise.
[[nodiscard]] int FinishOutput(Printer& printer, bool clean);

// "refolder-mail: " and the text, to standard error, with controls made visible.
void Say(std::string_view text);
// A problem of a folder: the file, the offset and what is wrong.
void SayProblem(const MailProblem& problem);
