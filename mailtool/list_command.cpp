/*
 * Prints the messages of each folder, as text lines or as members of one JSON document. RunList
 * writes the document's frame and calls ListFolder per folder, which opens it, pulls messages
 * until the end and gathers problems on the way. All output goes through one Printer, and a
 * folder's problems are said once its output has been flushed. A folder with problems does not
 * stop the next one; it only changes the exit code.
 */
#include "mailtool/list_command.h"

#include <vector>

#include "host/today.h"
#include "mailtool/message_fields.h"
#include "mailtool/printer.h"

namespace {

void PrintJsonProblem(Printer& printer, const MailProblem& problem, bool first) {
    Print(printer, first ? R"({"file": )" : R"(, {"file": )");
    PrintJsonString(printer, problem.File);
    Print(printer, R"(, "offset": )");
    PrintNumber(printer, problem.Offset);
    Print(printer, R"(, "text": )");
    PrintJsonString(printer, problem.Text);
    Print(printer, "}");
}

std::string BeyondCount(std::uint32_t entries) {
    return std::to_string(entries) +
           " entries stand behind the index's count: SPEED does not show them";
}

// Lists one folder; false when it had a problem.
bool ListFolder(Printer& printer, const MailOptions& options, const FolderPaths& paths,
                bool firstFolder) {
    MailFolder folder;
    MailProblem problem;
    std::vector<MailProblem> problems;
    const bool opened = OpenMailFolder(paths, folder, problem);
    // A folder that did not open skips the reading loop but still gets its JSON object, with no
    // messages and this problem in it.
    if (!opened) problems.push_back(problem);
    if (options.Json) {
        Print(printer, firstFolder ? "\n  {" : ",\n  {");
        Print(printer, R"("path": )");
        PrintJsonString(printer, paths.Given);
        Print(printer, R"(, "format": ")");
        Print(printer, FormatName(paths.Format));
        Print(printer, R"(", "name": )");
        PrintJsonString(printer, paths.Name);
        Print(printer, R"(, "messages": [)");
    }
    MailMessage message;
    std::uint32_t listed = 0;
    bool headed = false;
    while (opened) {
        const NextResult next = NextMessage(folder, message, problem);
        if (next == NextResult::End) {
            // A text in problem at the end is recorded too, although the loop stops in the normal
            // way.
            if (!problem.Text.empty()) problems.push_back(problem);
            break;
        }
        // One damaged message does not end the folder: the loop asks for the next one.
        if (next == NextResult::Damaged) {
            problems.push_back(problem);
            continue;
        }
        if (options.Json) {
            // The comma depends on the messages printed, not on those tried, so a damaged first
            // message leaves no stray comma.
            Print(printer, listed == 0 ? "\n    {" : ",\n    {");
            PrintJsonFields(printer, message);
            Print(printer, "}");
        } else {
            // The heading waits for the first message, so that a folder without any gets the
            // single line "PATH: no messages" instead.
            if (!headed) {
                PrintPath(printer, paths.Given);
                Print(printer, ":\n");
                headed = true;
            }
            PrintListLine(printer, message);
        }
        ++listed;
    }
    const bool unreadableCount = paths.Format == FolderFormat::Speed && opened &&
                                 !folder.Speed.IndexMissing && !folder.Speed.CountReadable;
    // Without a readable count there is nothing to compare, so the check below is left out. With
    // one, a count of 12 and 10 entries read is a problem.
    if (unreadableCount) {
        problems.push_back(
            {paths.IndexPath, 0, "the count line is not five digits: every entry is shown"});
    } else if (paths.Format == FolderFormat::Speed && opened && folder.Speed.CountReadable &&
               folder.Speed.EntriesRead < folder.Speed.Count) {
        problems.push_back({paths.IndexPath, folder.Speed.At,
                            "the count says " + std::to_string(folder.Speed.Count) +
                                " messages, the index holds " +
                                std::to_string(folder.Speed.EntriesRead)});
    }
    if (options.Json) {
        Print(printer, listed == 0 ? "]" : "\n  ]");
        // Entries behind the count are reported here and below but never join problems, so by
        // themselves they leave the folder's result true.
        if (folder.EntriesBeyondCount > 0) {
            Print(printer, ", \"entries_beyond_count\": ");
            PrintNumber(printer, folder.EntriesBeyondCount);
        }
        Print(printer, ", \"problems\": [");
        for (std::size_t i = 0; i < problems.size(); ++i)
            PrintJsonProblem(printer, problems[i], i == 0);
        Print(printer, "]}");
    } else if (!headed && opened) {
        PrintPath(printer, paths.Given);
        Print(printer, ": no messages\n");
    }
    (void)FlushOutput(printer);
    for (const MailProblem& each : problems) SayProblem(each);
    if (folder.EntriesBeyondCount > 0)
        Say(paths.IndexPath + ": " + BeyondCount(folder.EntriesBeyondCount));
    return problems.empty();
}

}  // namespace

int RunList(const MailOptions& options, const FolderArguments& folders) {
    Printer printer;
    printer.Page = options.Page;
    // A folder refused earlier already spoils the result, even if all the others list well.
    bool clean = folders.Refused.empty();
    if (options.Json) Print(printer, "{\"folders\": [");
    bool first = true;
    for (const FolderPaths& paths : folders.Folders) {
        if (!ListFolder(printer, options, paths, first)) clean = false;
        first = false;
    }
    // When all the folders were refused, the document is {"folders": []} on one line.
    if (options.Json) Print(printer, folders.Folders.empty() ? "]}\n" : "\n]}\n");
    return FinishOutput(printer, clean);
}
