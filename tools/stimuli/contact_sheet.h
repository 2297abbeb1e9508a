// The contact sheet of a set: the thirteen pictures at true size on one PNG,
// each labelled with its identifier, role, figures and verdict.
#pragma once

#include <string>

namespace stimuli {

// Writes the sheet of the set in `folder` to `pngPath`; "" or what went wrong.
std::string WriteContactSheet(const std::string& folder, const std::string& pngPath);

}  // namespace stimuli
