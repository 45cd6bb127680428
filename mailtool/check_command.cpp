/*
 * Turns the findings of each folder check into printed text or one JSON document and works out the
 * exit code. RunCheck first settles the optional pair, then checks the folders one by one and
 * prints each report before the next is made. A flag shared by the whole run records whether a
 * folder was refused or a finding was heavy enough to fail, and FinishOutput receives it at the
 * end.
 */
#include "mailtool/check_command.h"

#include <string>

#include "check/folder_check.h"
#include "host/today.h"
#include "mailtool/message_fields.h"
#include "mailtool/printer.h"

namespace {

constexpr int UsageExit = 2;

// Text of the program's own, and paths, with any control made visible.
void PrintText(Printer& printer, std::string_view text) {
    std::string shown;
    AppendVisible(text, shown);
    Print(printer, shown);
}

// Writes two lines: place, weight and text, then the indented advice. A finding stands for Count
// cases and describes one of them, so a count of 3 is shown as "(and 2 more)" and a count of 1
// adds nothing.
void PrintFinding(Printer& printer, const Finding& finding, const AdviceNames& names) {
    PrintText(printer, finding.File);
    if (finding.HasOffset) {
        Print(printer, ":");
        PrintNumber(printer, finding.Offset);
    }
    Print(printer, ": ");
    Print(printer, WeightName(RuleOf(finding.Kind).Weight));
    Print(printer, ": ");
    PrintText(printer, finding.Text);
    if (finding.Count > 1) {
        Print(printer, " (and ");
        PrintNumber(printer, finding.Count - 1);
        Print(printer, " more)");
    }
    Print(printer, "\n    ");
    PrintText(printer, AdviceFor(finding.Kind, names));
    Print(printer, "\n");
}

// Writes one object of the findings array. The separator goes in front of each object but the
// first, so no comma is left over at the end. Weight and kind come from the program's own rule
// table and are printed as they are, while paths and texts go through PrintJsonString.
void PrintJsonFinding(Printer& printer, const Finding& finding, const AdviceNames& names,
                      bool first) {
    const KindRule& rule = RuleOf(finding.Kind);
    Print(printer, first ? "\n" : ",\n");
    Print(printer, R"(    {"weight": ")");
    Print(printer, WeightName(rule.Weight));
    Print(printer, R"(", "kind": ")");
    Print(printer, rule.Name);
    Print(printer, R"(", "file": )");
    PrintJsonString(printer, finding.File);
    Print(printer, R"(, "offset": )");
    if (finding.HasOffset) {
        // The offset key is present either way, with null for a finding that has no place, so 0
        // still means the first byte. The tally keys below are left out altogether when there is
        // no tally.
        PrintNumber(printer, finding.Offset);
    } else {
        Print(printer, "null");
    }
    Print(printer, R"(, "count": )");
    PrintNumber(printer, finding.Count);
    Print(printer, R"(, "text": )");
    PrintJsonString(printer, finding.Text);
    Print(printer, R"(, "advice": )");
    PrintJsonString(printer, AdviceFor(finding.Kind, names));
    if (finding.HasTally) {
        Print(printer, R"(, "in": )");
        PrintNumber(printer, finding.In);
        Print(printer, R"(, "of": )");
        PrintNumber(printer, finding.Of);
    }
    Print(printer, "}");
}

}  // namespace

int RunCheck(const MailOptions& options, const FolderArguments& folders) {
    FolderPaths pair;
    const bool hasPair = !options.Pair.empty();
    if (hasPair) {
        const PathRole role = RoleOf(options.Pair);
        DirectoryNames names;
        // This reason stands when the role is wrong, because FolderOf is then not called at all.
        std::string problem = "it is no SPEED folder file (NAME.idx or NAME.cnf)";
        if ((role != PathRole::SpeedIndex && role != PathRole::SpeedText) ||
            !FolderOf(options.Pair, role, names, pair, problem)) {
            // A bad pair ends the run before any folder is checked and before the JSON document is
            // begun.
            Say("--pair " + options.Pair + ": " + problem);
            HostWriteErrorText(UsageText());
            return UsageExit;
        }
    }
    Printer printer;
    printer.Page = options.Page;
    // An argument refused earlier already spoils the result, even when every folder checked here
    // has no findings.
    bool clean = folders.Refused.empty();
    if (options.Json) Print(printer, R"({"folders": [)");
    bool firstFolder = true;
    for (const FolderPaths& paths : folders.Folders) {
        FolderReport report;
        if (paths.Format == FolderFormat::Speed) {
            CheckSpeedFolder(paths, options.Page, report);
        } else {
            // The pair matters only to the check of a saved folder; a null pointer stands for no
            // --pair.
            CheckOlxFolder(paths, hasPair ? &pair : nullptr, options.Page, report);
        }
        for (const Finding& finding : report.Findings) {
            // Lighter findings are printed too but leave the exit code alone.
            if (Fails(RuleOf(finding.Kind).Weight)) clean = false;
        }
        if (options.Json) {
            Print(printer, firstFolder ? "\n" : ",\n");
            Print(printer, R"(  {"path": )");
            PrintJsonString(printer, paths.Given);
            Print(printer, R"(, "format": ")");
            Print(printer, FormatName(paths.Format));
            Print(printer, R"(", "findings": [)");
            for (std::size_t i = 0; i < report.Findings.size(); ++i) {
                PrintJsonFinding(printer, report.Findings[i], report.Names, i == 0);
            }
            // With no findings the array closes on the same line as "[]"; otherwise the bracket
            // goes on a line of its own behind the last object.
            Print(printer, report.Findings.empty() ? "]}" : "\n  ]}");
        } else if (report.Findings.empty()) {
            PrintText(printer, paths.Given);
            Print(printer, ": no findings\n");
        } else {
            for (const Finding& finding : report.Findings)
                PrintFinding(printer, finding, report.Names);
        }
        firstFolder = false;
    }
    // With no folders at all the document is still complete: {"folders": []}.
    if (options.Json) Print(printer, folders.Folders.empty() ? "]}\n" : "\n]}\n");
    return FinishOutput(printer, clean);
}
