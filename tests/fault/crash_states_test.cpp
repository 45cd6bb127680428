// Power cuts: the crash-state explorer on the record of a representative run. Two folders, one
// converted for the first time and one added to an earlier pair with more messages than one
// index buffer holds, so that every kind of point is in the record: index entries going out a
// buffer at a time and at the close, the count rewrite, the swap and the date.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fault/crash_states.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/texts.h"

namespace {

const std::string Program = REFOLDER_BINARY;

// Saved-folder messages with names and subjects that vary, a long subject now and then, and
// bodies of one to three lines.
std::string Messages(const std::string& from, int count) {
    std::string saved;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        std::string subject = "Subject: ";
        subject += from;
        subject += " number ";
        subject += n;
        if (i % 5 == 1) subject += " with a subject too long for its field";
        std::string sender = "From: ";
        sender += from;
        sender += " ";
        sender += n;
        saved += Crlf({"|OLX$SOM|", sender, "To: Reader " + n, subject, "Number: " + n, ""});
        for (int line = 0; line <= i % 3; ++line) {
            saved += Crlf({"body line " + std::to_string(line)});
        }
        saved += Crlf({"closing"});
    }
    return saved;
}

std::string PreloadSetting() {
    std::string preload = "LD_PRELOAD=";
    const std::string_view runtime = SANITIZER_RUNTIME;
    if (!runtime.empty()) {
        preload += runtime;
        preload += ":";
    }
    return preload + FAULT_LIBRARY;
}

ChildResult RunIn(const Scratch& dir, const std::vector<std::string>& settings) {
    ChildOptions options;
    options.Directory = dir.Root.string();
    options.Environment = settings;
    options.CaptureErrors = false;
    return RunChild(Program, {"*"}, options);
}

void Restore(const Scratch& dir, const Files& files) {
    ClearDirectory(dir.Root);
    for (const auto& [name, bytes] : files) WriteWhole(dir.Root / name, bytes);
}

// The directory before the run: alpha new, beta with an earlier pair of two messages whose
// text ends in an end-of-file Ctrl-Z.
Files Before(int betaMessages) {
    Scratch dir;
    WriteWhole(dir.Root / "beta.sav", Messages("Earlier", 2));
    EXPECT_EQ(RunIn(dir, {}).ExitCode, 0);
    WriteWhole(dir.Root / "beta.cnf", ReadWhole(dir.Root / "beta.cnf") + "\x1A");
    WriteWhole(dir.Root / "beta.sav", Messages("Beta", betaMessages));
    WriteWhole(dir.Root / "alpha.sav", Messages("Alpha", 3));
    return TakeSnapshot(dir.Root, SnapshotScope::RegularFiles);
}

// The switches that stand for the converter without its flushes and its cut-back.
const std::vector<std::string> Unflushed = {"REFOLDER_FAULT_NO_SYNC=1",
                                            "REFOLDER_FAULT_NO_INDEX_CUT=1"};

ExplorerFigures Explore(int betaMessages, const std::vector<std::string>& switches) {
    ExplorerInput input;
    input.Folders = {"alpha", "beta"};
    input.Before = Before(betaMessages);
    input.Program = Program;
    if (!switches.empty()) {
        input.Environment = switches;
        input.Environment.push_back(PreloadSetting());
    }
    Scratch whole;
    Restore(whole, input.Before);
    EXPECT_EQ(RunIn(whole, input.Environment).ExitCode, 0);
    input.After = TakeSnapshot(whole.Root, SnapshotScope::RegularFiles);

    Scratch recorded;
    Restore(recorded, input.Before);
    const std::string record = recorded.Root.string() + ".record";
    std::vector<std::string> settings = switches;
    settings.push_back(PreloadSetting());
    settings.push_back("REFOLDER_FAULT_DIR=" + recorded.Root.string());
    settings.push_back("REFOLDER_FAULT_RECORD=" + record);
    EXPECT_EQ(RunIn(recorded, settings).ExitCode, 0);
    EXPECT_EQ(TakeSnapshot(recorded.Root, SnapshotScope::RegularFiles), input.After);
    input.Record = ReadWhole(record);
    input.RecordData = ReadWhole(record + ".data");
    (void)std::remove(record.c_str());
    (void)std::remove((record + ".data").c_str());
    return ExploreCrashStates(input);
}

void Report(const char* what, const ExplorerFigures& figures) {
    std::cout << what << ": " << figures.CrashPoints << " crash points, " << figures.States
              << " disk states (" << figures.CutStates << " with an index cut at a line end), "
              << figures.Recovered << " states after the recovery steps, " << figures.SecondRuns
              << " second runs, " << figures.Violations << " violations\n";
    for (const auto& [kind, count] : figures.Kinds)
        std::cout << "  " << kind << ": " << count << "\n";
    for (const auto& example : figures.Examples) std::cout << "  " << example << "\n";
}

}  // namespace

// 660 new messages: their entries fill the 64 KiB index buffer once, the rest go at the close.
TEST(CrashStates, NoPowerCutLosesMail) {
    const ExplorerFigures figures = Explore(660, {});
    Report("power cuts", figures);
    EXPECT_GT(figures.CrashPoints, 7000U);
    EXPECT_GT(figures.CutStates, 3000U);
    EXPECT_EQ(figures.Violations, 0U);
}

// The same explorer on a converter that never flushes and never cuts back an index: it must
// find the faults such a converter has.
TEST(CrashStates, FindsTheFaultsOfAConverterThatNeverFlushes) {
    const ExplorerFigures figures = Explore(3, Unflushed);
    Report("without flushes and cut-back", figures);
    for (const char* kind : {"index lost", "spliced entry", "entry before its block",
                             "finished folder not on the disk", "earlier entries lost"}) {
        EXPECT_GT(figures.Kinds.count(kind), 0U) << kind;
    }
}
