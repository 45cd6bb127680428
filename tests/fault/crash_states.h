// A crash-state explorer: replays the record of a run's file operations and builds, for every
// point of it, the disk states that a power cut there may leave, under a weak model of the
// disk:
//   - each file holds what it held at its last flush, plus any prefix of what was written to it
//     since: nothing, everything, and for an index every cut at a line end of what was written;
//   - the directory operations since the last flush of the directory have happened as any
//     prefix of them, in order.
// Every state is checked for lost mail, put right as the recovery advice says, and converted
// again by the real program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"

struct ExplorerInput {
    // The folder files of the run (beside them nothing changes): base names such as "alpha".
    std::vector<std::string> Folders;
    // The directory before the run, and after a whole run.
    Files Before;
    Files After;
    // The record and its bytes, as the fault library writes them.
    std::string Record;
    std::string RecordData;
    // The program and the environment of the second runs.
    std::string Program;
    std::vector<std::string> Environment;
};

struct ExplorerFigures {
    std::size_t CrashPoints = 0;
    std::size_t States = 0;      // distinct disk states checked
    std::size_t CutStates = 0;   // of them, with an index cut at a line end
    std::size_t Recovered = 0;   // distinct states after the recovery steps
    std::size_t SecondRuns = 0;  // of them, converted again
    std::size_t Violations = 0;  // states (or points) that broke a check
    // Violations by kind, and the first few described.
    std::map<std::string, std::size_t> Kinds;
    std::vector<std::string> Examples;
};

[[nodiscard]] ExplorerFigures ExploreCrashStates(const ExplorerInput& input);
