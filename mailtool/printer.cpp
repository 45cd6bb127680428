/*
 * Gathers output text in Printer::Buffer and hands it to the host in large pieces, with folder
 * bytes turned from the printer's code page into UTF-8 on the way in. Spill writes the buffer out
 * once it has grown enough, FlushOutput does so at once. The first failed write stays in Error and
 * later writes are skipped, so a caller may go on printing and learn of the failure from its last
 * FlushOutput or FinishOutput.
 */
#include "mailtool/printer.h"

#include "host/today.h"

namespace {

constexpr std::size_t FlushAt = std::size_t{64} * 1024;

void Spill(Printer& printer) {
    // The result can be dropped because FlushOutput also keeps it in Error.
    if (printer.Buffer.size() >= FlushAt) (void)FlushOutput(printer);
}

void EscapeJson(std::string_view utf8, std::string& out) {
    constexpr char Hex[] = "0123456789abcdef";
    for (const char c : utf8) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the control
        // test below; as unsigned values they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        } else {
            out += c;
        }
    }
}

}  // namespace

void Print(Printer& printer, std::string_view text) {
    printer.Buffer += text;
    Spill(printer);
}

void PrintPath(Printer& printer, std::string_view path) {
    AppendVisible(path, printer.Buffer);
    Spill(printer);
}

void PrintShown(Printer& printer, std::string_view bytes) {
    std::string utf8;
    AppendUtf8(printer.Page, bytes, utf8);
    AppendVisible(utf8, printer.Buffer);
    Spill(printer);
}

void PrintColumn(Printer& printer, std::string_view bytes, std::size_t width) {
    // One byte of a folder is one character of its code page.
    const std::string_view shown = bytes.substr(0, width);
    PrintShown(printer, shown);
    // The cut above keeps shown.size() within width, so the subtraction cannot wrap: 3 bytes in a
    // width of 5 get 2 blanks.
    printer.Buffer.append(width - shown.size(), ' ');
}

void PrintJsonPiece(Printer& printer, std::string_view bytes) {
    std::string utf8;
    AppendUtf8(printer.Page, bytes, utf8);
    EscapeJson(utf8, printer.Buffer);
    Spill(printer);
}

void PrintJsonText(Printer& printer, std::string_view bytes) {
    printer.Buffer += '"';
    PrintJsonPiece(printer, bytes);
    printer.Buffer += '"';
}

void PrintJsonString(Printer& printer, std::string_view text) {
    std::string valid;
    // A path given on the command line that is no UTF-8 still makes a valid document; its
    // controls are escaped, so that the document names the file that was read.
    AppendWellFormed(text, valid);
    printer.Buffer += '"';
    EscapeJson(valid, printer.Buffer);
    printer.Buffer += '"';
    Spill(printer);
}

void PrintNumber(Printer& printer, std::uint64_t value) {
    printer.Buffer += std::to_string(value);
}

void PrintBytes(Printer& printer, std::string_view bytes) {
    // Text buffered earlier must go out first, or these directly written bytes would overtake it.
    if (!printer.Buffer.empty()) (void)FlushOutput(printer);
    if (printer.Error == 0) printer.Error = HostWriteOutputBytes(bytes);
}

int FlushOutput(Printer& printer) {
    if (printer.Error == 0 && !printer.Buffer.empty()) {
        printer.Error = HostWriteOutputText(printer.Buffer);
    }
    // Emptied after a failure too; otherwise the buffer would keep growing while writes are
    // skipped.
    printer.Buffer.clear();
    return printer.Error;
}

int FinishOutput(Printer& printer, bool clean) {
    if (FlushOutput(printer) != 0) {
        Say("cannot write the output: " + HostPathErrorText(printer.Error));
        return 1;
    }
    return clean ? 0 : 1;
}

void Say(std::string_view text) {
    std::string line = "refolder-mail: ";
    AppendVisible(text, line);
    line += '\n';
    HostWriteErrorText(line);
}

void SayProblem(const MailProblem& problem) {
    std::string text = problem.File;
    if (!problem.File.empty()) text += ": ";
    text += "at byte " + std::to_string(problem.Offset) + ": " + problem.Text;
    Say(text);
}
