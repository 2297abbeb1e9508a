// The check command: a line for each record of each file, whether it is sound
// and how far its run got, a line for each file, the count of runs, and the
// session logs against the runs.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "reading/results_reader.h"

namespace results_tool {

// Checks the files; namedLogs are the logs named with --session-log.
int RunCheck(const std::vector<std::string>& files, const std::vector<std::string>& namedLogs,
             std::ostream& out, std::ostream& err, const ResultsContent& content);

}  // namespace results_tool
