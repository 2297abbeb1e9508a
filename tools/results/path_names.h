// File names as maskface-results takes them. Its command line and its fopen
// calls speak the system's ANSI code page on Windows ("Forsøk 1\results.bin"
// as cp1252 bytes), while std::filesystem on Windows keeps UTF-16 and gives
// UTF-8 back from path::string(), which fopen would read as ANSI and miss
// every name with a letter such as "ø". So every name that goes between the
// two passes through these, which convert by the ANSI code page there and
// leave the bytes as they are elsewhere.
#pragma once

#include <filesystem>
#include <string>

namespace results_tool {

// The path of a file name as the command line and fopen spell it.
std::filesystem::path PathOfName(const std::string& name);

// The file name of a path, as fopen takes it and the console shows it.
std::string NameOfPath(const std::filesystem::path& path);

}  // namespace results_tool
