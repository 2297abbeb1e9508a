// The command line of maskface-results: "check" and "export".
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "results_reader.h"

namespace results_tool {

// Exit statuses.
inline constexpr int kAllWell = 0;
inline constexpr int kDamagedInput = 1;   // a file torn, unreadable, empty or failing the checks
inline constexpr int kUsageOrOutput = 2;  // a bad command line, or an output not written

// Runs one command; args are the command line without the program's name.
int RunResultsTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const ResultsContent& content);

}  // namespace results_tool
