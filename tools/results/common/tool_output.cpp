/*
 * Gives the tool's name with its version, and writes an output through a side file, so that a
 * failed write leaves the earlier output as it was.
 */
#include "common/tool_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "maskface_version.h"

namespace results_tool {

std::string ToolNameAndVersion() {
    return std::string("maskface-results ") + MASKFACE_VERSION;
}

bool WriteWhole(const std::string& path, const std::string& text, std::ostream& err) {
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) {
        err << part << ": cannot create: " << std::strerror(errno) << "\n";
        return false;
    }
    const bool written =
        std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    // The file is closed even after a failed write, and the result counts, since buffered data may
    // fail only at this point.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        err << part << ": write failed: " << std::strerror(errno) << "\n";
        std::remove(part.c_str());
        return false;
    }
    // Renaming onto an existing file fails on Windows; remove it and retry.
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(path.c_str());
        if (std::rename(part.c_str(), path.c_str()) != 0) {
            // The finished side file is kept here, as the old output may already be removed and
            // this is then the only copy.
            err << path << ": cannot replace: " << std::strerror(errno) << "; the export is in "
                << part << "\n";
            return false;
        }
    }
    return true;
}

}  // namespace results_tool
