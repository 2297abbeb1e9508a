/*
 * Finds the catalogue among the module's resources, has ReadTextCatalogue decode it into one
 * static pool, and hands out pointers into that pool. The load happens once, at the first request.
 * Composers must be registered before it, as nothing else runs them.
 */
#include "screens/screen_texts.h"

#include <cstring>

#include "platform/windows_api.h"

namespace {

// Room for the texts of a whole catalogue at their longest.
char TextPool[kTextCount * (kTextRoom + 1)];
const char* Texts[kTextCount];
bool Loaded;

void (*Composers[4])();
uint32_t ComposerCount;

const char* CatalogueBytes(DWORD& size) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kTextCatalogueId), RT_RCDATA);
    HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(module, found);
    const void* bytes = loaded == nullptr ? nullptr : LockResource(loaded);
    size = bytes == nullptr ? 0 : SizeofResource(module, found);
    return static_cast<const char*>(bytes);
}

}  // namespace

void LoadScreenTexts() {
    if (Loaded) {
        return;
    }
    DWORD size = 0;
    const char* bytes = CatalogueBytes(size);
    if (bytes == nullptr ||
        ReadTextCatalogue(bytes, size, TextPool, sizeof TextPool, Texts) != CatalogueFault::none) {
        MessageBoxA(nullptr,
                    "The program's texts (resource 3100) are missing or damaged. Use the "
                    "programs of the release, or make them again with maskface-texts programs.",
                    "maskface", MB_ICONHAND | MB_TASKMODAL);
        ExitProcess(1);
        return;
    }
    // Set before the composers run, because ScreenText calls LoadScreenTexts: a composer that
    // fetches a text would otherwise start the load again.
    Loaded = true;
    for (uint32_t i = 0; i < ComposerCount; ++i) {
        Composers[i]();
    }
}

const char* ScreenText(TextId id) {
    LoadScreenTexts();
    return Texts[static_cast<uint32_t>(id)];
}

bool ComposeWithScreenTexts(void (*compose)()) {
    if (ComposerCount < sizeof Composers / sizeof Composers[0]) {
        Composers[ComposerCount++] = compose;
    }
    return true;
}

bool AppendToMultiString(char*& at, const char* end, const char* text) {
    const size_t length = std::strlen(text);
    // Two NULs are counted, the text's own and the one that closes the list: "abc" needs 5 bytes
    // and moves at by 4, onto the closing NUL, which the next append overwrites.
    if (at + length + 2 > end) {
        return false;
    }
    std::memcpy(at, text, length + 1);
    at += length + 1;
    *at = '\0';
    return true;
}
