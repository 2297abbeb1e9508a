// The shell's folder chooser, answered by the test. SHBrowseForFolderA runs
// a modal loop, as the real dialog does, until the test chooses a folder or
// cancels; the chosen folder comes back as an item that SHGetPathFromIDListA
// turns into its full path and CoTaskMemFree releases.
#include <cstring>
#include <filesystem>

#include "sim_internal.h"

namespace sim {
namespace {

// Items handed out and not yet freed, with the folder each stands for.
std::map<void*, std::string> items;

// The one thread's COM apartment: how often it was entered, in which model.
// The simulated program calls COM from its GUI thread only.
int apartmentEntries = 0;
DWORD apartmentModel = COINIT_APARTMENTTHREADED;
int apartmentThread = 0;  // CurrentThreadNumber()

bool InSingleThreadedApartment() {
    return apartmentEntries > 0 && apartmentModel == COINIT_APARTMENTTHREADED &&
           apartmentThread == CurrentThreadNumber();
}

}  // namespace

std::vector<FolderChooserRecord>& FolderChoosers() {
    static std::vector<FolderChooserRecord> choosers;
    return choosers;
}

FolderChooserRecord* OpenFolderChooser() {
    for (FolderChooserRecord& chooser : FolderChoosers()) {
        if (chooser.open) {
            return &chooser;
        }
    }
    return nullptr;
}

void AnswerFolderChooser(const std::string& folder) {
    if (FolderChooserRecord* chooser = OpenFolderChooser()) {
        chooser->chosen = folder;
        chooser->open = false;
    }
}

void CancelFolderChooser() {
    if (FolderChooserRecord* chooser = OpenFolderChooser()) {
        chooser->cancelled = true;
        chooser->open = false;
    }
}

int ItemsNotFreed() {
    return static_cast<int>(items.size());
}

int ApartmentsEntered() {
    return apartmentEntries;
}

}  // namespace sim

using namespace sim;

PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA info) {
    FolderChooserRecord chooser;
    chooser.owner = info->hwndOwner;
    chooser.rootGiven = info->pidlRoot != nullptr;
    chooser.displayName = info->pszDisplayName;
    chooser.titleGiven = info->lpszTitle != nullptr;
    chooser.flags = info->ulFlags;
    chooser.callbackGiven = info->lpfn != nullptr;
    chooser.inApartment = InSingleThreadedApartment();
    chooser.shownAt = Now();
    FolderChoosers().push_back(chooser);
    const size_t index = FolderChoosers().size() - 1;
    RunModalLoop([index] { return !FolderChoosers()[index].open; });
    const FolderChooserRecord& answered = FolderChoosers()[index];
    if (answered.cancelled) {
        return nullptr;
    }
    // The display name is the folder's own name, without its path; the
    // buffer is taken to hold MAX_PATH characters.
    if (info->pszDisplayName != nullptr) {
        std::string name = std::filesystem::path(answered.chosen).filename().string();
        if (name.size() > MAX_PATH - 1) {
            name.resize(MAX_PATH - 1);
        }
        std::memcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
    }
    auto* item = new ITEMIDLIST{};
    items[item] = answered.chosen;
    return item;
}

BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE item, LPSTR path) {
    auto it = items.find(const_cast<ITEMIDLIST*>(item));
    if (it == items.end()) {
        throw Failure("SHGetPathFromIDListA with an item the chooser did not give, or freed");
    }
    // The buffer holds MAX_PATH characters; a longer path is not given.
    if (it->second.size() >= MAX_PATH) {
        path[0] = '\0';
        return FALSE;
    }
    std::memcpy(path, it->second.c_str(), it->second.size() + 1);
    return TRUE;
}

void WINAPI CoTaskMemFree(LPVOID memory) {
    if (memory == nullptr) {
        return;
    }
    auto it = items.find(memory);
    if (it == items.end()) {
        throw Failure("CoTaskMemFree of memory that was not handed out, or freed twice");
    }
    delete static_cast<ITEMIDLIST*>(memory);
    items.erase(it);
}

// A second call on the same thread in the same model succeeds with S_FALSE
// and must be balanced too; a call in the other model fails and is not.
HRESULT WINAPI CoInitializeEx(LPVOID /*reserved*/, DWORD flags) {
    const DWORD model = flags & COINIT_APARTMENTTHREADED;
    if (apartmentEntries > 0) {
        if (apartmentThread != CurrentThreadNumber()) {
            throw Failure("CoInitializeEx from a second thread");
        }
        if (model != apartmentModel) {
            return RPC_E_CHANGED_MODE;
        }
        ++apartmentEntries;
        return S_FALSE;
    }
    apartmentEntries = 1;
    apartmentModel = model;
    apartmentThread = CurrentThreadNumber();
    return S_OK;
}

void WINAPI CoUninitialize() {
    if (apartmentEntries == 0) {
        throw Failure("CoUninitialize without a CoInitializeEx to undo");
    }
    --apartmentEntries;
}
