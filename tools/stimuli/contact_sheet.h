// The contact sheet of a set: the thirteen pictures at true size on one PNG,
// each labelled with its identifier, role, figures and verdict.
#pragma once

#include <string>
#include <vector>

namespace stimuli {

// Writes the sheet of the set in `folder` to `pngPath`; "" or what went wrong.
std::string WriteContactSheet(const std::string& folder, const std::string& pngPath);

// The check's lines of the failing rules over several pictures of the set in
// `folder`, which the sheet names under its title.
std::vector<std::string> FailedSetRules(const std::string& folder);

}  // namespace stimuli
