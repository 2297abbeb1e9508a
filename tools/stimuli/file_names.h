// File names as maskface-stimuli takes them: UTF-8 text, whatever letters
// they hold. On Windows they go to the system as UTF-16 through the wide
// calls, since the ANSI code page cannot name every file (C:\Users\Bjørn on a
// PC whose code page has no "ø", or any letter outside it).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace stimuli {

std::filesystem::path PathOf(const std::string& utf8);
std::string TextOf(const std::filesystem::path& path);

// fopen of a UTF-8 name; nullptr if it cannot be opened.
std::FILE* OpenFile(const std::string& utf8, const char* mode);

// Writes `bytes` into the file `utf8` (made or emptied); false if not all were written.
bool WriteWholeFile(const std::string& utf8, const void* bytes, size_t size);

// The whole file `utf8` into bytes; false if it cannot be read.
bool ReadWholeFile(const std::string& utf8, std::vector<unsigned char>& bytes);

// The folder of the running program itself, as UTF-8.
std::string ProgramFolder();

// The program's arguments without its own name, as UTF-8: on Windows read
// from the wide command line, where argv would hold them in the ANSI code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Writes UTF-8 text to stdout or stderr; on a Windows console as UTF-16, so
// that the console shows every letter whatever its code page.
void WriteText(std::FILE* stream, const std::string& utf8);

}  // namespace stimuli
