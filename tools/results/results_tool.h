// The command line of maskface-results: "check", "export", "report" and
// "codebook"; each command's work lives in its own folder.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "reading/results_reader.h"

namespace results_tool {

// Runs one command; args are the command line without the program's name.
int RunResultsTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const ResultsContent& content);

}  // namespace results_tool
