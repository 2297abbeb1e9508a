/*
 * Hands out the bytes of a named resource file, either from a table compiled into the program or
 * from the folder MASKFACE_RES_DIR, and reads the resource script through that same path to list
 * identifiers with their file names.
 */
#include "resource_files.h"

#include <fstream>
#include <iterator>
#include <sstream>

#ifdef MASKFACE_BUILT_IN_RESOURCES
#include "built_in_resource_files.h"
#endif

#ifndef MASKFACE_RES_DIR
#define MASKFACE_RES_DIR "res"
#endif

namespace sim {

std::vector<uint8_t> ResourceFileBytes(const std::string& name) {
#ifdef MASKFACE_BUILT_IN_RESOURCES
    for (const BuiltInResourceFile& file : kBuiltInResourceFiles) {
        if (name == file.name) {
            return std::vector<uint8_t>(file.bytes, file.bytes + file.size);
        }
    }
    return {};
#else
    std::ifstream in(std::string(MASKFACE_RES_DIR) + "/" + name, std::ios::binary);
    // A file that can't be opened leaves the stream failed, so both iterators are equal and the
    // result is empty.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
#endif
}

std::map<int, std::string> ScriptResources(const std::string& type) {
    std::map<int, std::string> files;
    const std::vector<uint8_t> bytes = ResourceFileBytes("maskface.rc");
    std::istringstream script(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream fields(line);
        int id = 0;
        std::string lineType;
        std::string name;
        // A line that doesn't begin with a number fails the first read and is skipped; the size
        // test drops an empty pair of quotes.
        if (fields >> id >> lineType >> name && lineType == type && name.size() > 2 &&
            name.front() == '"' && name.back() == '"') {
            files[id] = name.substr(1, name.size() - 2);
        }
    }
    return files;
}

}  // namespace sim
