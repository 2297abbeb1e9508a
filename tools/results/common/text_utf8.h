// Text as the outputs write it: UTF-8, from the records' Windows-1252 and
// from file names as the command line gives them.
#pragma once

#include <string>
#include <string_view>

namespace results_tool {

// Windows-1252 bytes as UTF-8; the five bytes the code page leaves undefined
// become U+FFFD.
std::string Cp1252ToUtf8(std::string_view bytes);

// A path as given on the command line: kept when it is UTF-8 already (Linux),
// converted from Windows-1252 otherwise (the ANSI code page of the lab PCs).
std::string PathToUtf8(const std::string& path);

}  // namespace results_tool
