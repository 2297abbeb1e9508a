// The command line of maskface-results: "check", "export" and "report".
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "common/output_guard.h"
#include "reading/results_reader.h"

namespace results_tool {

// Exit statuses.
inline constexpr int kAllWell = 0;
inline constexpr int kDamagedInput = 1;    // a file torn, unreadable, empty or failing the checks
inline constexpr int kUsageOrOutput = 2;   // a bad command line, or an output not written
inline constexpr int kCopiesSetAside = 3;  // nothing damaged, but copies of runs were set aside

// The status of a command whose outputs were written: damage outweighs copies.
inline int InputStatus(bool damaged, size_t copiesSetAside) {
    return damaged ? kDamagedInput : copiesSetAside > 0 ? kCopiesSetAside : kAllWell;
}

// "maskface-results" and the full version, as --version prints them.
std::string ToolNameAndVersion();

// A guard that knows the files every command reads: the results files given,
// the session logs beside them and the logs named with --session-log.
OutputGuard GuardOfReads(const std::vector<std::string>& files,
                         const std::vector<std::string>& namedLogs);

// Writes a whole output file or nothing: the text goes to a side file first and
// replaces the output only once it is complete on disk. Failures are told on err.
bool WriteWhole(const std::string& path, const std::string& text, std::ostream& err);

// Runs one command; args are the command line without the program's name.
int RunResultsTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const ResultsContent& content);

}  // namespace results_tool
