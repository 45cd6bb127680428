// Makes every file operation of a representative run fail in turn, or ends the run right after
// it, and checks that no mail was lost: what was there before is all still there, nothing
// outside the folder being converted changed, and once the leftovers are put right as the error
// message says, a second run converts everything and every index agrees with its text file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "tests/fault/folder_check.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/texts.h"

namespace {

const std::string Program = REFOLDER_BINARY;
const std::vector<std::string> Folders = {"alpha", "beta"};
const char* const FolderExtensions[] = {".cnf", ".idx", ".tmp", ".swp"};
constexpr std::chrono::seconds RunTimeout{60};
// Reports per sweep before it gives up: one fault usually shows at many points.
constexpr int MaxReports = 8;

// Converted for the first time.
const std::string AlphaSaved = Crlf({
    "Saved by OLX",
    "|OLX$SOM|",
    "From: Alice Example",
    "To: Bob Reader",
    "Subject: A subject line well over twenty-five characters long",
    "Date: 1994-09-14,13:45",
    "Number: 101",
    "Conference: 12,General",
    "BBS: The Board",
    "Flags: Read",
    "",
    "First body line.",
    "Second body line.",
    "--- closing line",
    "|OLX$SOM|",
    "From: Bob Reader",
    "To: Alice Example",
    "Subject: Re: short",
    "Date: 1994-09-15,09:07",
    "Number: 102",
    "Private: Yes",
    "",
    "Reply body.",
    "--- closing",
    "|OLX$SOM|",
    "From: Carol",
    "Subject: Third",
    "",
    "Only line.",
    "last",
});

// What the existing ".cnf" and ".idx" of the appended folder were made from.
const std::string BetaEarlier = Crlf({
    "|OLX$SOM|",
    "From: Dave",
    "To: Erin",
    "Subject: Earlier one",
    "Number: 7",
    "",
    "old body",
    "closing",
    "|OLX$SOM|",
    "From: Erin",
    "Subject: An earlier subject that is long enough to need its own line",
    "",
    "older body a",
    "older body b",
    "closing",
});

// Added to that existing pair.
const std::string BetaSaved = Crlf({
    "|OLX$SOM|",
    "From: Frank",
    "To: Dave",
    "Subject: Newer and with a subject of more than twenty-five",
    "Date: 1994-10-01,23:59",
    "Number: 8",
    "Reply-to: 7",
    "",
    "new body 1",
    "new body 2",
    "new body 3",
    "closing",
    "|OLX$SOM|",
    "From: Grace",
    "Subject: Short one",
    "",
    "g1",
    "closing",
    "|OLX$SOM|",
    "From: Heidi",
    "Subject: Last",
    "",
    "h1",
    "h2",
    "closing",
});

bool IsFolderFile(const std::string& name) {
    for (const auto& folder : Folders) {
        for (const char* extension : FolderExtensions) {
            if (name == folder + extension) return true;
        }
    }
    return false;
}

Files FolderState(const Files& files, const std::string& folder) {
    Files state;
    for (const char* extension : FolderExtensions) {
        if (const auto found = files.find(folder + extension); found != files.end()) {
            state.insert(*found);
        }
    }
    return state;
}

const std::string* Find(const Files& files, const std::string& name) {
    const auto found = files.find(name);
    return found == files.end() ? nullptr : &found->second;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

struct Scenario {
    Files Before;
    Files After;
    std::string Output;
    std::vector<std::string> Operations;
    // Operations that happen while the search is made: their failure finds no files.
    long SearchOperations = 0;
    // The date copy, whose failure is not reported.
    std::set<long> DateOperations;
    // Operations whose failure changes nothing: they fail in a whole run too (the probes for a
    // file that is not there), or come after all they gave was taken (closing a directory).
    std::set<long> HarmlessOperations;
};

// The regular files of dir: all that a run may change there.
Files FilesIn(const std::filesystem::path& dir) {
    return TakeSnapshot(dir, SnapshotScope::RegularFiles);
}

// Makes dir hold exactly these files.
void Restore(const std::filesystem::path& dir, const Files& files) {
    ClearDirectory(dir);
    for (const auto& [name, bytes] : files) WriteWhole(dir / name, bytes);
}

// The environment that preloads the fault library into a run (behind the sanitizer runtime when
// the program is built with one).
std::string PreloadSetting() {
    std::string preload = "LD_PRELOAD=";
    const std::string runtime = SANITIZER_RUNTIME;
    if (!runtime.empty()) preload += runtime + ":";
    return preload + FAULT_LIBRARY;
}

std::vector<std::string> ReadLog(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = ReadWhole(path);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// A run on every folder of dir, its output with dir's name taken out so that runs in different
// directories compare.
ChildResult RunIn(const std::filesystem::path& dir, const std::vector<std::string>& settings) {
    ChildOptions options;
    options.Directory = dir.string();
    options.Environment = settings;
    options.Timeout = RunTimeout;
    options.CaptureErrors = false;  // what a sanitizer says shows in the log
    ChildResult result = RunChild(Program, {"*"}, options);
    const std::string name = DosDirectory(dir);
    if (const auto at = result.Output.find(name); at != std::string::npos) {
        result.Output.replace(at, name.size(), "<dir>");
    }
    return result;
}

ChildResult RunPreloaded(const std::filesystem::path& dir, std::vector<std::string> settings) {
    settings.push_back(PreloadSetting());
    settings.push_back("REFOLDER_FAULT_DIR=" + dir.string());
    return RunIn(dir, settings);
}

// The counted operations of a run without failures.
std::vector<std::string> Probe(const Files& before) {
    Scratch dir;
    Restore(dir.Root, before);
    const std::string log = dir.Root.string() + ".log";
    std::remove(log.c_str());
    const ChildResult result = RunPreloaded(dir.Root, {"REFOLDER_FAULT_LOG=" + log});
    std::vector<std::string> operations = ReadLog(log);
    std::remove(log.c_str());
    if (result.ExitCode != 0) operations.clear();
    return operations;
}

const Scenario& TheScenario() {
    static const Scenario scenario = [] {
        Scenario s;
        Scratch dir;
        WriteWhole(dir.Root / "beta.sav", BetaEarlier);
        const ChildResult earlier = RunIn(dir.Root, {});
        EXPECT_EQ(earlier.ExitCode, 0);
        // An end-of-file mark behind the earlier text, as DOS editors left it.
        WriteWhole(dir.Root / "beta.cnf", ReadWhole(dir.Root / "beta.cnf") + "\x1A");
        WriteWhole(dir.Root / "beta.sav", BetaSaved);
        WriteWhole(dir.Root / "alpha.sav", AlphaSaved);
        // Files of another folder and a bystander, which no run may touch.
        WriteWhole(dir.Root / "gamma.cnf", ReadWhole(dir.Root / "beta.cnf"));
        WriteWhole(dir.Root / "gamma.idx", ReadWhole(dir.Root / "beta.idx"));
        WriteWhole(dir.Root / "notes.txt", "not a folder\r\n");
        s.Before = FilesIn(dir.Root);

        Scratch reference;
        Restore(reference.Root, s.Before);
        const ChildResult clean = RunIn(reference.Root, {});
        EXPECT_EQ(clean.ExitCode, 0);
        s.After = FilesIn(reference.Root);
        s.Output = clean.Output;

        s.Operations = Probe(s.Before);
        for (std::size_t i = 0; i < s.Operations.size(); ++i) {
            const std::string& op = s.Operations[i];
            if (s.SearchOperations == 0 && op.find(" open ") != std::string::npos) {
                s.SearchOperations = static_cast<long>(i);
            }
            if (op.ends_with(" failed") || op.find(" closedir ") != std::string::npos) {
                s.HarmlessOperations.insert(static_cast<long>(i + 1));
            }
            if (op.find(" utimens ") != std::string::npos) {
                s.DateOperations.insert(static_cast<long>(i + 1));
                // Taking the text file's date, right before it is set.
                if (i > 0 && s.Operations[i - 1].find(" fstat ") != std::string::npos) {
                    s.DateOperations.insert(static_cast<long>(i));
                }
            }
        }
        return s;
    }();
    return scenario;
}

// Tallies of one sweep, for the report.
struct SweepFigures {
    int Points = 0;
    int Problems = 0;
    int Unreported = 0;
    int Harmless = 0;
    int CountBehind = 0;
    int EmptyIndexLeft = 0;
};

void AddProblem(std::string& problems, const std::string& problem) {
    if (!problem.empty()) problems += "  " + problem + "\n";
}

// What a stopped run may have left: everything outside the failing folder as before or as a
// whole run leaves it, and in that folder every earlier byte of mail.
std::string CheckStopped(const Scenario& scenario, const Files& left) {
    std::string problems;
    std::set<std::string> names;
    for (const auto& [name, bytes] : scenario.Before) names.insert(name);
    for (const auto& [name, bytes] : left) names.insert(name);
    for (const auto& name : names) {
        if (IsFolderFile(name)) continue;
        const std::string* was = Find(scenario.Before, name);
        const std::string* is = Find(left, name);
        if (was == nullptr || is == nullptr || *was != *is) {
            AddProblem(problems, name + " was created, removed or changed");
        }
    }
    // Folders are converted in order: finished ones as a whole run leaves them, at most one
    // part done, the rest untouched.
    bool failingSeen = false;
    for (const auto& folder : Folders) {
        const Files state = FolderState(left, folder);
        if (!failingSeen) {
            if (state != FolderState(scenario.After, folder)) failingSeen = true;
        } else if (state != FolderState(scenario.Before, folder)) {
            AddProblem(problems, folder + " was touched after the folder that failed");
        }
        const std::string* oldText = Find(scenario.Before, folder + ".cnf");
        const std::string* text = Find(left, folder + ".cnf");
        if (oldText != nullptr &&
            (text == nullptr ||
             (!StartsWith(*text, *oldText) && !StartsWith(*text, CutForAppend(*oldText))))) {
            AddProblem(problems, folder + ".cnf lost earlier text");
        }
        if (const std::string* oldIndex = Find(scenario.Before, folder + ".idx")) {
            const std::string oldEntries = oldIndex->substr(7);
            bool kept = false;
            for (const char* extension : {".idx", ".swp", ".tmp"}) {
                const std::string* copy = Find(left, folder + extension);
                kept = kept || (copy != nullptr && copy->size() >= 7 &&
                                StartsWith(copy->substr(7), oldEntries));
            }
            if (!kept) AddProblem(problems, "earlier entries of " + folder + ".idx are gone");
        }
    }
    return problems;
}

// Puts leftovers right as message 7 and message 5 say: an index renamed away is renamed back,
// the temporary file is removed. Gives the number of new, empty indexes that had to go.
int Repair(const std::filesystem::path& dir, const Scenario& scenario) {
    int emptyIndexes = 0;
    for (const auto& folder : Folders) {
        const std::filesystem::path index = dir / (folder + ".idx");
        const std::filesystem::path swap = dir / (folder + ".swp");
        if (Exists(swap)) {
            if (Exists(index)) {
                std::remove(swap.c_str());
            } else {
                std::rename(swap.c_str(), index.c_str());
            }
        }
        std::remove((dir / (folder + ".tmp")).c_str());
        // A run stopped right after it created an index, before its count line was written,
        // leaves an empty index that the next run refuses; it never held an entry.
        if (Find(scenario.Before, folder + ".idx") == nullptr && Exists(index) &&
            ReadWhole(index).empty()) {
            std::remove(index.c_str());
            ++emptyIndexes;
        }
    }
    return emptyIndexes;
}

// After the second run: every folder's index agrees with its text file, holds every earlier
// entry first and every message of the saved folder at its end.
std::string CheckRecovered(const Scenario& scenario, const Files& files, int& countBehind) {
    std::string problems;
    for (const auto& [name, bytes] : scenario.Before) {
        if (IsFolderFile(name)) continue;
        const std::string* is = Find(files, name);
        if (is == nullptr || *is != bytes) AddProblem(problems, name + " changed");
    }
    for (const auto& folder : Folders) {
        for (const char* extension : {".tmp", ".swp"}) {
            if (Find(files, folder + extension) != nullptr) {
                AddProblem(problems, folder + extension + " left after a whole run");
            }
        }
        const std::string* text = Find(files, folder + ".cnf");
        const std::string* indexBytes = Find(files, folder + ".idx");
        if (text == nullptr || indexBytes == nullptr) {
            AddProblem(problems, folder + " has no .cnf or .idx");
            continue;
        }
        IndexView index;
        if (auto problem = ParseIndex(*indexBytes, index); !problem.empty()) {
            AddProblem(problems, folder + ".idx: " + problem);
            continue;
        }
        AddProblem(problems, CheckFolder(*text, index).empty()
                                 ? ""
                                 : folder + ": " + CheckFolder(*text, index));
        if (index.Count > index.Entries.size()) {
            AddProblem(problems, folder + ".idx counts more entries than it holds");
        }
        // Entries behind the count are cut back when a folder is opened: none may remain.
        if (index.Count < index.Entries.size()) {
            ++countBehind;
            AddProblem(problems, folder + ".idx holds more entries than it counts");
        }

        IndexView oldIndex;
        if (const std::string* old = Find(scenario.Before, folder + ".idx")) {
            (void)ParseIndex(*old, oldIndex);
            if (!StartsWith(indexBytes->substr(7), old->substr(7))) {
                AddProblem(problems, folder + ".idx lost earlier entries");
            }
            const std::string& oldText = *Find(scenario.Before, folder + ".cnf");
            if (!StartsWith(*text, CutForAppend(oldText))) {
                AddProblem(problems, folder + ".cnf lost earlier text");
            }
        }
        // The messages of the saved folder, as a whole run adds them, end the folder.
        IndexView whole;
        (void)ParseIndex(*Find(scenario.After, folder + ".idx"), whole);
        const std::string& wholeText = *Find(scenario.After, folder + ".cnf");
        const std::size_t added = whole.Entries.size() - oldIndex.Entries.size();
        if (index.Entries.size() < oldIndex.Entries.size() + added) {
            AddProblem(problems, folder + ".idx misses messages");
            continue;
        }
        for (std::size_t i = 0; i < added; ++i) {
            const IndexEntry& want = whole.Entries[oldIndex.Entries.size() + i];
            const IndexEntry& got = index.Entries[index.Entries.size() - added + i];
            std::string wantBlock;
            std::string gotBlock;
            (void)BlockAt(wholeText, want.Offset, wantBlock);
            (void)BlockAt(*text, got.Offset, gotBlock);
            const auto fields = [](const IndexEntry& e) {
                return e.Text.substr(e.Text.find('\n'));
            };
            if (fields(want) != fields(got) || wantBlock != gotBlock) {
                AddProblem(problems, folder + ": message " + std::to_string(i + 1) + " differs");
            }
        }
    }
    return problems;
}

enum class Stop { Eio, Enospc, Kill, Break };

struct PointResult {
    ChildResult Run;
    Files Left;
};

PointResult RunToPoint(const Scenario& scenario, const std::filesystem::path& dir, Stop stop,
                       long n) {
    Restore(dir, scenario.Before);
    std::vector<std::string> settings;
    const std::string number = std::to_string(n);
    switch (stop) {
        case Stop::Eio:
            settings = {"REFOLDER_FAULT_AT=" + number, "REFOLDER_FAULT_ERROR=EIO"};
            break;
        case Stop::Enospc:
            settings = {"REFOLDER_FAULT_AT=" + number, "REFOLDER_FAULT_ERROR=ENOSPC"};
            break;
        case Stop::Kill:
            settings = {"REFOLDER_FAULT_KILL_AFTER=" + number};
            break;
        case Stop::Break:
            settings = {"REFOLDER_FAULT_BREAK_AFTER=" + number};
            break;
    }
    PointResult point;
    point.Run = RunPreloaded(dir, settings);
    point.Left = FilesIn(dir);
    return point;
}

// Exit code and output of a run whose nth operation failed.
std::string CheckReported(const Scenario& scenario, const ChildResult& run, const Files& left,
                          long n, SweepFigures& figures) {
    std::string problems;
    if (run.Signal != 0 || run.TimedOut) {
        return "  ended by signal " + std::to_string(run.Signal) + "\n";
    }
    if (run.ExitCode == 0) {
        if (scenario.DateOperations.count(n) != 0) {
            ++figures.Unreported;
        } else if (scenario.HarmlessOperations.count(n) != 0) {
            ++figures.Harmless;
        } else {
            AddProblem(problems, "failure reported as success");
        }
        if (left != scenario.After) AddProblem(problems, "files differ from a whole run's");
        if (run.Output != scenario.Output) {
            AddProblem(problems, "output differs from a whole run's");
        }
        return problems;
    }
    // A failed search finds no files; with the disk full, a harmless failure there is followed
    // by failing writes.
    const int expected =
        n <= scenario.SearchOperations && scenario.HarmlessOperations.count(n) == 0 ? 3 : 7;
    if (run.ExitCode != expected) {
        AddProblem(problems, "exit code " + std::to_string(run.ExitCode) + ", expected " +
                                 std::to_string(expected));
    }
    const std::string block = ErrorBlock(run.ExitCode);
    const bool blockAtEnd = run.Output.size() >= block.size() &&
                            run.Output.substr(run.Output.size() - block.size()) == block;
    const std::string before = run.Output.substr(0, run.Output.size() - block.size());
    if (!blockAtEnd || !StartsWith(scenario.Output, before) || before == scenario.Output) {
        AddProblem(problems, "output is not the progress so far and the error block");
    }
    return problems;
}

// Runs the second time without failures and checks what it leaves.
std::string Recover(const Scenario& scenario, const std::filesystem::path& dir,
                    SweepFigures& figures) {
    figures.EmptyIndexLeft += Repair(dir, scenario);
    const ChildResult again = RunIn(dir, {});
    std::string problems;
    if (again.ExitCode != 0) {
        AddProblem(problems, "second run ended with " + std::to_string(again.ExitCode) + ": " +
                                 again.Output.substr(again.Output.rfind('\a') + 1));
        return problems;
    }
    problems += CheckRecovered(scenario, FilesIn(dir), figures.CountBehind);
    return problems;
}

void Report(const char* sweep, const SweepFigures& figures) {
    std::cout << sweep << ": " << figures.Points << " points, " << figures.Problems
              << " with mail lost or a check broken, " << figures.Unreported
              << " unreported (date copy), " << figures.Harmless
              << " changing nothing (probes, directory close), count line behind its entries after "
              << figures.CountBehind << ", new empty index left after " << figures.EmptyIndexLeft
              << "\n";
}

void SweepFailures(Stop stop, const char* name) {
    const Scenario& scenario = TheScenario();
    ASSERT_FALSE(scenario.Operations.empty());
    SweepFigures figures;
    const long total = static_cast<long>(scenario.Operations.size());
    for (long n = 1; n <= total; ++n) {
        Scratch dir;
        const PointResult point = RunToPoint(scenario, dir.Root, stop, n);
        std::string problems = CheckReported(scenario, point.Run, point.Left, n, figures);
        problems += CheckStopped(scenario, point.Left);
        if (problems.empty()) problems += Recover(scenario, dir.Root, figures);
        ++figures.Points;
        if (!problems.empty()) {
            ++figures.Problems;
            if (figures.Problems <= MaxReports) {
                ADD_FAILURE() << name << " at operation " << scenario.Operations[n - 1] << ":\n"
                              << problems;
            }
        }
    }
    Report(name, figures);
}

TEST(FaultSweep, OperationCountIsTheSameOnEveryRun) {
    const Scenario& scenario = TheScenario();
    ASSERT_GT(scenario.Operations.size(), 100U);
    EXPECT_EQ(Probe(scenario.Before), scenario.Operations);
    EXPECT_EQ(Probe(scenario.Before), scenario.Operations);
    EXPECT_EQ(scenario.DateOperations.size(), 4U);
    EXPECT_GT(scenario.SearchOperations, 0);
    // The checks hold for a whole run, which leaves no count line behind.
    int countBehind = 0;
    EXPECT_EQ(CheckRecovered(scenario, scenario.After, countBehind), "");
    EXPECT_EQ(countBehind, 0);
    std::cout << "counted file operations of the run: " << scenario.Operations.size() << "\n";
}

TEST(FaultSweep, NoFailingOperationLosesMail) {
    SweepFailures(Stop::Eio, "EIO");
}

TEST(FaultSweep, NoFullDiskLosesMail) {
    SweepFailures(Stop::Enospc, "ENOSPC");
}

TEST(FaultSweep, NoCrashPointLosesMail) {
    const Scenario& scenario = TheScenario();
    ASSERT_FALSE(scenario.Operations.empty());
    SweepFigures figures;
    SweepFigures breaks;
    const long total = static_cast<long>(scenario.Operations.size());
    for (long n = 1; n <= total; ++n) {
        Scratch dir;
        const PointResult killed = RunToPoint(scenario, dir.Root, Stop::Kill, n);
        std::string problems;
        if (killed.Run.Signal != SIGKILL) AddProblem(problems, "not killed");
        if (!StartsWith(scenario.Output, killed.Run.Output)) {
            AddProblem(problems, "output is not the progress so far");
        }
        problems += CheckStopped(scenario, killed.Left);

        // A keyboard break at the same point ends the run there, writing nothing more.
        Scratch breakDir;
        const PointResult broken = RunToPoint(scenario, breakDir.Root, Stop::Break, n);
        ++breaks.Points;
        if (broken.Run.ExitCode != 255 || broken.Run.Output != killed.Run.Output ||
            broken.Left != killed.Left) {
            ++breaks.Problems;
            AddProblem(problems, "a break did not end the run at once with 255");
        }
        if (problems.empty()) problems += Recover(scenario, dir.Root, figures);
        ++figures.Points;
        if (!problems.empty()) {
            ++figures.Problems;
            if (figures.Problems <= MaxReports) {
                ADD_FAILURE() << "killed after operation " << scenario.Operations[n - 1] << ":\n"
                              << problems;
            }
        }
    }
    Report("SIGKILL", figures);
    Report("SIGINT", breaks);
}

}  // namespace
