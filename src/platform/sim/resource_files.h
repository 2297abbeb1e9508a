// The files of the program's resource script (the checked copy of res/: the
// script maskface.rc and the pictures and catalogue it names), from which
// the simulated desktop gives the program the resources its .exe would
// carry. The host build reads them from the build's folder; a Windows tool
// that runs the program on the simulated desktop carries them compiled in,
// so that it runs anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

// The bytes of the file of that name ("maskface.rc", "texts.cat", ...);
// empty when there is none.
std::vector<uint8_t> ResourceFileBytes(const std::string& name);

// The resources of one type ("BITMAP", "RCDATA") that the script names, by
// identifier, with their file names: lines of the form
//     1000 BITMAP "stimulus_1000_blank.bmp"
std::map<int, std::string> ScriptResources(const std::string& type);

}  // namespace sim
