/*
 * Walks one folder from its first message, counting entries from 1, and shows those whose count is
 * among the requested numbers. Messages therefore come out in folder order and once each, and the
 * walk ends at the highest number asked for. Each body is streamed in pieces through the Printer,
 * as text, as JSON or as raw bytes. Afterwards, requested numbers that were never reached are
 * reported on standard error and make the exit code 1.
 */
#include "mailtool/show_command.h"

#include <algorithm>
#include <set>

#include "host/today.h"
#include "mail/body.h"
#include "mailtool/message_fields.h"
#include "mailtool/printer.h"

namespace {

void PrintBodyText(Printer& printer, ByteFile& file, const MailMessage& message) {
    BodyCursor cursor = StartBody(message);
    LinePiece piece;
    while (NextBodyPiece(file, cursor, piece)) {
        PrintShown(printer, piece.Bytes);
        // A line can arrive in several pieces, so the line break waits for the piece that ends it.
        if (piece.LineEnds) Print(printer, "\n");
    }
}

void PrintBodyJson(Printer& printer, ByteFile& file, const MailMessage& message) {
    Print(printer, R"(, "body": ")");
    BodyCursor cursor = StartBody(message);
    LinePiece piece;
    while (NextBodyPiece(file, cursor, piece)) {
        PrintJsonPiece(printer, piece.Bytes);
        // Print does not escape, so this puts a backslash and an n into the open JSON string.
        if (piece.LineEnds) Print(printer, "\\n");
    }
    Print(printer, "\"");
}

void PrintBodyRaw(Printer& printer, MailFolder& folder, MailMessage& message) {
    // For a Speed folder the measuring has to come before the loop, which takes its range from
    // BodyBegin and BodyEnd.
    if (folder.Paths.Format == FolderFormat::Speed) (void)MeasureSpeedBody(folder.Speed, message);
    ByteFile& file = BodyFile(folder);
    std::uint64_t at = message.BodyBegin;
    std::vector<char> chunk(std::size_t{64} * 1024);
    while (at < message.BodyEnd && printer.Error == 0) {
        // The minimum is taken in 64 bits before narrowing, so it never exceeds the chunk: a body
        // of 70000 bytes asks for 65536 first and, after a full read, for 4464.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), message.BodyEnd - at));
        std::size_t got = 0;
        // A read that gives no bytes must end the loop, since at would no longer advance.
        if (HostReadPath(file.File, at, std::span(chunk.data(), want), got) != 0 || got == 0) break;
        PrintBytes(printer, std::string_view(chunk.data(), got));
        at += got;
    }
}

}  // namespace

int RunShow(const MailOptions& options, const FolderArguments& folders) {
    if (options.Raw && HostOutputIsTerminal()) {
        Say("--raw writes a body's bytes as they stand: send them to a file or a pipe");
        return 2;
    }
    Printer printer;
    printer.Page = options.Page;
    bool clean = folders.Refused.empty();
    if (folders.Folders.empty()) return 1;
    const FolderPaths& paths = folders.Folders.front();
    // The set sorts the numbers and drops repeats: 5 2 5 becomes 2, 5, and last is 5.
    std::set<std::uint32_t> wanted(options.Numbers.begin(), options.Numbers.end());
    // Needs at least one number in options.Numbers, as an empty set has no last element.
    const std::uint32_t last = *wanted.rbegin();
    MailFolder folder;
    MailProblem problem;
    if (!OpenMailFolder(paths, folder, problem)) {
        SayProblem(problem);
        return 1;
    }
    if (options.Json) {
        Print(printer, R"({"path": )");
        PrintJsonString(printer, paths.Given);
        Print(printer, R"(, "format": ")");
        Print(printer, FormatName(paths.Format));
        Print(printer, R"(", "messages": [)");
    }
    MailMessage message;
    std::set<std::uint32_t> shown;
    bool first = true;
    std::uint32_t entry = 0;
    while (entry < last) {
        const NextResult next = NextMessage(folder, message, problem);
        if (next == NextResult::End) {
            if (!problem.Text.empty()) {
                SayProblem(problem);
                clean = false;
            }
            break;
        }
        // Damaged entries count too, so the messages behind them keep their numbers.
        ++entry;
        if (!wanted.contains(entry)) continue;
        if (next == NextResult::Damaged) {
            SayProblem(problem);
            clean = false;
            // Marked as shown although nothing was printed, so that the closing check does not
            // also call the message missing.
            shown.insert(entry);
            continue;
        }
        shown.insert(entry);
        if (options.Raw) {
            PrintBodyRaw(printer, folder, message);
        } else if (options.Json) {
            // The comma goes in front of each object but the first, since whether another will
            // follow is not known yet.
            Print(printer, first ? "\n  {" : ",\n  {");
            PrintJsonFields(printer, message);
            PrintBodyJson(printer, BodyFile(folder), message);
            Print(printer, "}");
        } else {
            if (!first) Print(printer, "\n");
            Print(printer, "Folder:     ");
            PrintPath(printer, paths.Given);
            Print(printer, "\nMessage:    " + std::to_string(entry) + "\n");
            PrintShownHeader(printer, message);
            PrintBodyText(printer, BodyFile(folder), message);
        }
        first = false;
    }
    if (options.Json) Print(printer, first ? "]}\n" : "\n]}\n");
    if (FlushOutput(printer) != 0) {
        Say("cannot write the output: " + HostPathErrorText(printer.Error));
        return 1;
    }
    // A number past the end of the folder is caught here, and so is 0, because counting starts at
    // 1.
    for (const std::uint32_t number : wanted) {
        if (!shown.contains(number)) {
            Say(paths.Given + ": there is no message " + std::to_string(number));
            clean = false;
        }
    }
    return clean ? 0 : 1;
}
