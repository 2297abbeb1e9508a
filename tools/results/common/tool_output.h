// What the outputs of every command share: the tool's name and version that
// they carry, and each file written whole or not at all.
#pragma once

#include <ostream>
#include <string>

namespace results_tool {

// "maskface-results" and the full version, as --version prints them.
std::string ToolNameAndVersion();

// Writes a whole output file or nothing: the text goes to a side file first and
// replaces the output only once it is complete on disk. Failures are told on err.
bool WriteWhole(const std::string& path, const std::string& text, std::ostream& err);

}  // namespace results_tool
