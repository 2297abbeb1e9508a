/*
 * Converts file names between the bytes fopen takes and std::filesystem paths, and cuts an input's
 * name down to what an output may show. SharedFileName goes through both conversions: it makes a
 * path of the name, tests it with StaysBelow and, unless the name passes as given, turns a shorter
 * path back into bytes.
 */
#include "common/path_names.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace results_tool {

#ifdef _WIN32

std::filesystem::path PathOfName(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    const int size = static_cast<int>(name.size());
    // The first call gets no buffer and only returns the length needed. As size is given, no
    // terminator is counted.
    const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), length);
    return std::filesystem::path(wide);
}

std::string NameOfPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, name.data(), length, nullptr, nullptr);
    return name;
}

#else

std::filesystem::path PathOfName(const std::string& name) {
    return std::filesystem::path(name);
}

std::string NameOfPath(const std::filesystem::path& path) {
    return path.string();
}

#endif

namespace {

// Whether a path names no place above its start: no root, no drive, no "..".
bool StaysBelow(const std::filesystem::path& path) {
    if (path.has_root_name() || path.has_root_directory()) {
        return false;
    }
    // A ".." is refused wherever it stands, so "a/../r.bin" is left for SharedFileName to resolve.
    for (const std::filesystem::path& part : path) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string SharedFileName(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path path = PathOfName(name);
    if (StaysBelow(path)) {
        return name;
    }
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (!ec) {
        const fs::path absolute = fs::weakly_canonical(fs::absolute(path, ec), ec);
        // From C:\data, C:\data\a\r.bin gives a\r.bin and is kept; C:\other\r.bin gives
        // ..\other\r.bin, which StaysBelow refuses, so r.bin is left.
        const fs::path inside = absolute.lexically_relative(fs::weakly_canonical(here, ec));
        if (!ec && !inside.empty() && StaysBelow(inside)) {
            return NameOfPath(inside.generic_string() == "." ? path.filename() : inside);
        }
    }
    return NameOfPath(path.filename());
}

}  // namespace results_tool
