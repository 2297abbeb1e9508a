#include "resource_update.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace program_resources {

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& utf8) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
    // Below it is called twice, first for the length and then for the text; with an explicit input
    // size the length counts no terminating NUL.
    if (utf8.empty())
        return {};
    int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string SystemMessage(DWORD error) {
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    // System messages end in a full stop and a line break, which would split the sentences they
    // are put into: "Access is denied.\r\n" becomes "Access is denied". If nothing is left, the
    // caller gets the error number instead.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        text[--length] = '\0';
    return length > 0 ? std::string(text) : "system error " + std::to_string(error);
}

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR into) {
    // `into` is the vector's address that LanguagesOf passed through the enumeration; returning
    // TRUE asks for the next language.
    reinterpret_cast<std::vector<WORD>*>(into)->push_back(language);
    return TRUE;
}

// The program file loaded as data only: no code of it runs.
HMODULE LoadAsData(const std::string& path) {
    return LoadLibraryExW(Wide(path).c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

std::vector<WORD> LanguagesOf(HMODULE module, std::uint16_t type, std::uint16_t id) {
    // Stays empty when the module has no such resource, and both callers use that as the sign that
    // it is missing.
    std::vector<WORD> languages;
    EnumResourceLanguagesW(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), AddLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

}  // namespace

bool ResourceUpdateWorksHere() {
    return true;
}

std::string ReadResource(const std::string& path, std::uint16_t type, std::uint16_t id,
                         Bytes& bytes) {
    bytes.clear();
    HMODULE module = LoadAsData(path);
    if (module == nullptr)
        return "cannot open " + path + ": " + SystemMessage(GetLastError());
    std::string problem;
    const std::vector<WORD> languages = LanguagesOf(module, type, id);
    HRSRC found = languages.empty() ? nullptr
                                    : FindResourceExW(module, MAKEINTRESOURCEW(type),
                                                      MAKEINTRESOURCEW(id), languages[0]);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        problem =
            path + " has no resource " + std::to_string(id) + " of type " + std::to_string(type);
    } else {
        const auto* first = static_cast<const std::uint8_t*>(data);
        // The locked data lies inside the loaded module, so it must be copied before FreeLibrary
        // below.
        bytes.assign(first, first + SizeofResource(module, found));
    }
    FreeLibrary(module);
    return problem;
}

std::string ReplaceResources(const std::string& path, const std::vector<Resource>& resources) {
    // The languages first: the file must be closed again before it is updated.
    std::vector<std::vector<WORD>> languages;
    HMODULE module = LoadAsData(path);
    if (module == nullptr)
        return "cannot open " + path + ": " + SystemMessage(GetLastError());
    std::vector<WORD> versionLanguages = LanguagesOf(module, kVersionType, kVersionId);
    // Zero is the neutral language, used when the file has no version resource to take one from.
    const WORD newLanguage = versionLanguages.empty() ? 0 : versionLanguages[0];
    for (const Resource& r : resources) {
        // languages[i] belongs to resources[i] and is never empty after this loop, so the update
        // loop writes each resource at least once. A bitmap present in two languages is written
        // twice with the same bytes.
        languages.push_back(LanguagesOf(module, r.type, r.id));
        if (languages.back().empty())
            languages.back().push_back(newLanguage);
    }
    FreeLibrary(module);

    // FALSE keeps the file's other resources; TRUE would delete them.
    HANDLE update = BeginUpdateResourceW(Wide(path).c_str(), FALSE);
    if (update == nullptr)
        return "cannot change " + path + ": " + SystemMessage(GetLastError());
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        for (WORD language : languages[i]) {
            if (!UpdateResourceW(update, MAKEINTRESOURCEW(r.type), MAKEINTRESOURCEW(r.id), language,
                                 const_cast<std::uint8_t*>(r.bytes.data()),
                                 static_cast<DWORD>(r.bytes.size()))) {
                // The error is saved first because EndUpdateResourceW can set another. Its TRUE
                // discards the changes gathered so far, leaving the file as it was.
                const DWORD error = GetLastError();
                EndUpdateResourceW(update, TRUE);
                return "cannot replace resource " + std::to_string(r.id) + " of " + path + ": " +
                       SystemMessage(error);
            }
        }
    }
    // UpdateResourceW only queues changes; this call writes them to the file, so its result
    // decides whether the update succeeded.
    if (!EndUpdateResourceW(update, FALSE))
        return "cannot write the resources of " + path + ": " + SystemMessage(GetLastError());
    return "";
}

#else

namespace {
const char* const kWindowsOnly =
    "the programs' resources can only be rewritten on Windows (the system's resource-update "
    "calls)";
}

bool ResourceUpdateWorksHere() {
    return false;
}

std::string ReadResource(const std::string&, std::uint16_t, std::uint16_t, Bytes& bytes) {
    bytes.clear();
    return kWindowsOnly;
}

std::string ReplaceResources(const std::string&, const std::vector<Resource>&) {
    return kWindowsOnly;
}

#endif

}  // namespace program_resources
