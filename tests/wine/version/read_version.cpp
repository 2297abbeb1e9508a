// maskface-read-version: prints the version resource of a program as the
// system reads it (GetFileVersionInfoA, VerQueryValueA), for the release test.
//
//   maskface-read-version FILE
//
// One line per item, fields separated by a tab:
//   FileVersion-numbers 1.2.3.0      (the fixed part's file version)
//   ProductVersion-numbers 1.2.3.0   (the fixed part's product version)
//   Translation 040904e4             (language and code page of the texts)
//   NAME TEXT                        (each text, in the first translation)
//   Icon 16,24,32,48,256             (the sizes of icon group 1, as the loader finds it)
// Exit status: 0 when the file has a version resource with texts, 1 otherwise.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace {

void PrintNumbers(const char* name, DWORD high, DWORD low) {
    std::printf("%s\t%u.%u.%u.%u\n", name, unsigned{HIWORD(high)}, unsigned{LOWORD(high)},
                unsigned{HIWORD(low)}, unsigned{LOWORD(low)});
}

// The sizes in icon group 1 (a GRPICONDIR: three WORDs, then 14-byte entries
// whose first byte is the width, 0 for 256); nothing when there is none.
void PrintIconSizes(const char* file) {
    HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCEA(1), RT_GROUP_ICON) : nullptr;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* group = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    if (group && size >= 6) {
        const unsigned count = group[4] | group[5] << 8;
        std::string sizes;
        for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= size; ++i) {
            const unsigned width = group[6 + 14 * i];
            if (i > 0)
                sizes += ',';
            sizes += std::to_string(width == 0 ? 256 : width);
        }
        std::printf("Icon\t%s\n", sizes.c_str());
    }
    if (module)
        FreeLibrary(module);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: maskface-read-version FILE\n");
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
    if (size == 0) {
        std::fprintf(stderr, "%s: no version resource (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(argv[1], 0, size, info.data())) {
        std::fprintf(stderr, "%s: version resource not read (error %lu)\n", argv[1],
                     GetLastError());
        return 1;
    }

    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        std::fprintf(stderr, "%s: no fixed version part\n", argv[1]);
        return 1;
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    PrintNumbers("FileVersion-numbers", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    PrintNumbers("ProductVersion-numbers", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

    // Each translation is a language word and a code-page word.
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length) ||
        length < 2 * sizeof(WORD)) {
        std::fprintf(stderr, "%s: no translation\n", argv[1]);
        return 1;
    }
    const auto* translation = static_cast<const WORD*>(value);
    char block[16];
    std::snprintf(block, sizeof block, "%04x%04x", translation[0], translation[1]);
    std::printf("Translation\t%s\n", block);

    int texts = 0;
    for (const char* name : {"ProductName", "ProductVersion", "FileVersion", "FileDescription",
                             "InternalName", "OriginalFilename", "CompanyName", "LegalCopyright"}) {
        const std::string path = std::string("\\StringFileInfo\\") + block + "\\" + name;
        if (VerQueryValueA(info.data(), path.c_str(), &value, &length) && length > 0) {
            std::printf("%s\t%s\n", name, static_cast<const char*>(value));
            ++texts;
        }
    }
    PrintIconSizes(argv[1]);
    return texts > 0 ? 0 : 1;
}
