// The export command: the runs of the files as CSV files (trials, runs,
// provenance), each with the codebook beside it, and as a BIDS dataset.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "reading/results_reader.h"

namespace results_tool {

// Where export writes, from its options; an empty name is a file not asked for.
struct ExportTargets {
    std::string trials;
    std::string runs;
    std::string provenance;
    std::string bids;
    bool replace = false;
    bool allCopies = false;  // every copy of a run, marked, in trials.csv and runs.csv
};

// Exports the files; namedLogs are the logs named with --session-log,
// frameLogs those named with --frame-log.
int RunExport(const std::vector<std::string>& files, const ExportTargets& targets,
              const std::vector<std::string>& namedLogs, const std::vector<std::string>& frameLogs,
              std::ostream& out, std::ostream& err, const ResultsContent& content);

}  // namespace results_tool
