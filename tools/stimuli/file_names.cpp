/*
 * Carries names and texts between the program's UTF-8 and what the system takes, in two sets of
 * the same functions, one chosen when compiling. On Windows names are converted by Wide and Utf8;
 * elsewhere their bytes pass unchanged. WriteWholeFile and ReadWholeFile serve both systems, since
 * they open their files through OpenFile.
 */
#include "file_names.h"

#include <system_error>

#ifdef _WIN32
// windows.h first: shellapi.h needs its types.
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#endif

namespace stimuli {

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& utf8) {
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty())
        return {};
    // The first call only counts, the second fills. As the length is passed, no closing zero is
    // counted: "ø", two bytes, gives exactly one unit.
    int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty())
        return {};
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

}  // namespace

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(Wide(utf8));
}

std::string TextOf(const std::filesystem::path& path) {
    return Utf8(path.native());
}

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
    return _wfopen(Wide(utf8).c_str(), Wide(mode).c_str());
}

std::vector<std::string> CommandLineArguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide && i < count; ++i) args.push_back(Utf8(wide[i]));
    // The list is one block, freed once; after a failure it is null, which LocalFree accepts, and
    // no arguments are returned.
    LocalFree(wide);
    return args;
}

std::string ProgramFolder() {
    std::wstring name(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    // Drops the unused zeros, which would otherwise become part of the path.
    name.resize(length);
    return TextOf(std::filesystem::path(name).parent_path());
}

void WriteText(std::FILE* stream, const std::string& utf8) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, which then gets the UTF-8 bytes below.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::wstring wide = Wide(utf8);
        DWORD written = 0;
        // WriteConsoleW bypasses the stream's buffer, so text still waiting there must go out
        // first to keep the order.
        std::fflush(stream);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

#else

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(utf8);
}

std::string TextOf(const std::filesystem::path& path) {
    return path.string();
}

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
    return std::fopen(utf8.c_str(), mode);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ProgramFolder() {
    std::error_code ec;
    // With ec a failed read gives an empty path, and so an empty folder, instead of an exception.
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

void WriteText(std::FILE* stream, const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

#endif

bool WriteWholeFile(const std::string& utf8, const void* bytes, size_t size) {
    std::FILE* f = OpenFile(utf8, "wb");
    bool written = f && std::fwrite(bytes, 1, size, f) == size;
    // Buffered bytes may go out only at closing, so a full disk can first show here.
    if (f && std::fclose(f) != 0)
        written = false;
    return written;
}

bool ReadWholeFile(const std::string& utf8, std::vector<unsigned char>& bytes) {
    bytes.clear();
    std::FILE* f = OpenFile(utf8, "rb");
    if (!f)
        return false;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread returns 0 at the end and on an error alike; the flag tells them apart and must be read
    // before fclose.
    const bool read = !std::ferror(f);
    std::fclose(f);
    return read;
}

}  // namespace stimuli
