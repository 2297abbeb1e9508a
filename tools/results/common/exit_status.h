// The exit statuses of maskface-results, the same for every command.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace results_tool {

inline constexpr int kAllWell = 0;
inline constexpr int kDamagedInput = 1;    // a file torn, unreadable, empty or failing the checks
inline constexpr int kUsageOrOutput = 2;   // a bad command line, or an output not written
inline constexpr int kCopiesSetAside = 3;  // nothing damaged, but copies of runs were set aside

// The status of a command whose outputs were written: damage outweighs copies.
inline int InputStatus(bool damaged, size_t copiesSetAside) {
    return damaged ? kDamagedInput : copiesSetAside > 0 ? kCopiesSetAside : kAllWell;
}

// A bad command line refused: who refuses it ("maskface-results report") and
// what is wrong with it, then the usage, on err.
inline int RefuseCommandLine(std::ostream& err, const char* who, const std::string& complaint,
                             const char* usage) {
    err << who << ": " << complaint << "\n" << usage;
    return kUsageOrOutput;
}

}  // namespace results_tool
