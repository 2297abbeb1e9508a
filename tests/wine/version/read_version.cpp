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
    for (const char* name :
         {"ProductName", "ProductVersion", "FileVersion", "FileDescription", "InternalName",
          "OriginalFilename", "CompanyName", "LegalCopyright"}) {
        const std::string path = std::string("\\StringFileInfo\\") + block + "\\" + name;
        if (VerQueryValueA(info.data(), path.c_str(), &value, &length) && length > 0) {
            std::printf("%s\t%s\n", name, static_cast<const char*>(value));
            ++texts;
        }
    }
    return texts > 0 ? 0 : 1;
}
