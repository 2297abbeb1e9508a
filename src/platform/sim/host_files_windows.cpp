// The host's file calls (host_files.h) on Windows, for the Windows tools that
// run the program on the simulated desktop: the wide-character calls, with
// the UTF-8 paths turned into UTF-16 paths. This file alone sees the system's
// headers; the simulated API never comes in here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "host_files.h"

namespace sim {
namespace {

// A path's UTF-8 text as the system's UTF-16 path, and back with '/' between
// names: char8_t text is UTF-8 to std::filesystem whatever the code page.
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string TextOf(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

HostPathFacts FactsOfHostPath(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(PathOf(path).c_str(), GetFileExInfoStandard, &data) == FALSE) {
        return {};
    }
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const uint64_t size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return {true, folder, folder ? 0 : size};
}

int OpenHostFile(const std::string& path, int flags) {
    return _wopen(PathOf(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool WriteHostFileAt(int descriptor, const void* bytes, size_t count, uint64_t offset) {
    if (_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return false;
    }
    return _write(descriptor, bytes, static_cast<unsigned>(count)) >= 0;
}

bool DeleteHostFile(const std::string& path) {
    return _wunlink(PathOf(path).c_str()) == 0;
}

bool RenameHostFile(const std::string& from, const std::string& to) {
    if (MoveFileExW(PathOf(from).c_str(), PathOf(to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE) {
        return true;
    }
    errno = GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND
                ? ENOENT
                : EACCES;
    return false;
}

bool HostFolderEnterable(const std::string& path) {
    return FactsOfHostPath(path).folder;
}

std::string HostCurrentFolder() {
    return TextOf(std::filesystem::current_path());
}

std::string MakeHostTempFolder() {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) {
        return {};
    }
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            temp / (L"maskface-sim-" + std::to_wstring(seed() % 1000000000u));
        if (std::filesystem::create_directory(folder, error) && !error) {
            return TextOf(folder);
        }
    }
    return {};
}

void RemoveHostFolderTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(PathOf(path), ignored);
}

}  // namespace sim
