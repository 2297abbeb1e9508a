// maskface-read-manifest: the application manifests of Windows programs as
// the system's resource loader finds them, for the Wine test of the manifest.
//
//   maskface-read-manifest FOLDER PROGRAM.exe...
//
// Prints, for each program, "program NAME" (its file name) and one line per
// RT_MANIFEST resource, "manifest NAME LANGUAGE" (the resource name's number
// or text, the language in hex), and writes the bytes of resource 1, the
// manifest the loader applies when the program starts, to FOLDER/NAME.manifest.
// Then prints "version MAJOR.MINOR.BUILD" as GetVersionExA answers this
// reader, which carries the project's manifest. One process for them all:
// each start of a Wine program costs seconds.
//
// Exit status: 0 when every program's resource 1 was written, 1 when a
// program could not be read or has no resource 1, 2 on a wrong command line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/windows_api.h"

namespace {

constexpr WORD kProcessManifest = 1;  // CREATEPROCESS_MANIFEST_RESOURCE_ID

BOOL CALLBACK PrintLanguage(HMODULE, LPCSTR, LPCSTR name, WORD language, LONG_PTR) {
    if (IS_INTRESOURCE(name)) {
        std::printf("manifest %u %04x\n", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)),
                    language);
    } else {
        std::printf("manifest %s %04x\n", name, language);
    }
    return TRUE;
}

BOOL CALLBACK PrintLanguages(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR) {
    EnumResourceLanguagesA(module, type, name, PrintLanguage, 0);
    return TRUE;
}

// The bytes of the process manifest into a file; false if there is none.
bool WriteProcessManifest(HMODULE module, const char* path) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kProcessManifest), RT_MANIFEST);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        return false;
    }
    const DWORD size = SizeofResource(module, found);
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes, size, &written, nullptr);
    return CloseHandle(file) && wrote && written == size;
}

// The manifest of one program into the folder; false if there is none.
bool ReadProgram(const char* folder, const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* name = std::max(slash, backslash);
    name = name != nullptr ? name + 1 : path;
    std::printf("program %s\n", name);
    // As data: the program's resources without running any of its code.
    HMODULE module =
        LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        std::fprintf(stderr, "%s: cannot be read (error %lu)\n", path, GetLastError());
        return false;
    }
    EnumResourceNamesA(module, RT_MANIFEST, PrintLanguages, 0);
    const std::string out = std::string(folder) + "/" + name + ".manifest";
    const bool written = WriteProcessManifest(module, out.c_str());
    FreeLibrary(module);
    if (!written) {
        std::fprintf(stderr, "%s: no manifest resource %u\n", path, kProcessManifest);
    }
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: maskface-read-manifest FOLDER PROGRAM.exe...\n");
        return 2;
    }
    bool allWritten = true;
    for (int i = 2; i < argc; ++i) {
        allWritten = ReadProgram(argv[1], argv[i]) && allWritten;
    }
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    std::printf("version %lu.%lu.%lu\n", version.dwMajorVersion, version.dwMinorVersion,
                version.dwBuildNumber);
    return allWritten ? 0 : 1;
}
