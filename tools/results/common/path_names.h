// File names as maskface-results takes them. Its command line and its fopen
// calls speak the process's ANSI code page on Windows, while std::filesystem
// there keeps UTF-16 and gives UTF-8 back from path::string(), which fopen
// would read as ANSI and miss every name with a letter such as "ø". So every
// name that goes between the two passes through these, which convert by the
// ANSI code page there and leave the bytes as they are elsewhere. The tool's
// manifest makes that code page UTF-8 (Windows 10 1903 and later), so a name
// may hold any letter; on earlier Windows it is the system's code page
// ("Forsøk 1\results.bin" as cp1252 bytes), and only its letters pass.
#pragma once

#include <filesystem>
#include <string>

namespace results_tool {

// The path of a file name as the command line and fopen spell it.
std::filesystem::path PathOfName(const std::string& name);

// The file name of a path, as fopen takes it and the console shows it.
std::string NameOfPath(const std::filesystem::path& path);

// The name of an input file as the outputs show it: never a path of the
// machine. A relative name that stays inside the current folder is kept as
// given; a file elsewhere is named relative to the current folder when it lies
// inside it, else by its file name alone, so that no user name or folder of
// the PC reaches data that is shared.
std::string SharedFileName(const std::string& name);

}  // namespace results_tool
