// The command line of maskface-stimuli: "make", "check" and "sheet".
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace stimuli {

// Exit statuses.
inline constexpr int kAllWell = 0;
inline constexpr int kBadPicture = 1;     // a photograph or a picture of the set is unusable
inline constexpr int kUsageOrOutput = 2;  // a bad command line, or an output not written

struct CheckLine;

// What make says when the set it has made fails the check: each failing
// rule's line with its figures, what to try for it, and that nothing was written.
std::string MadeSetFailure(const std::vector<CheckLine>& lines);

// Runs one command; args are the command line without the program's name.
int RunStimuliTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace stimuli
