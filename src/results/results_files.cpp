#include "results/results_files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "results/results_record.h"
#include "results/results_text.h"
#include "shell/main_window.h"

char ChosenFolder[kPathBufferSize];

namespace {

// One run block of "results.txt", built whole before it is written.
char RunBlock[2 + kRunBlockMaxBytes];  // room for a line break before it

// Takes an open file back to the length it had before this run's write.
void TakeBack(HANDLE file, DWORD end) {
    SetFilePointer(file, static_cast<LONG>(end), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
}

// After a failed close the handle is gone: the file is opened once more to
// take it back. If even that fails, the partial run stays; the data is then
// written again elsewhere, which loses nothing.
void TakeBackClosed(const char* name, DWORD end) {
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        TakeBack(file, end);
        CloseHandle(file);
    }
}

}  // namespace

bool WriteWhole(HANDLE file, const char* name, DWORD end, const void* bytes, DWORD count) {
    DWORD written = 0;
    BOOL done = WriteFile(file, bytes, count, &written, nullptr);
    if (done && written != count) {
        // A short count without an error is still a full medium.
        SetLastError(ERROR_DISK_FULL);
        done = FALSE;
    }
    // Flushing while the handle is open catches a deferred write that fails,
    // and leaves the handle to take the file back with.
    if (done) {
        done = FlushFileBuffers(file);
    }
    if (!done) {
        const DWORD error = GetLastError();
        TakeBack(file, end);
        CloseHandle(file);
        SetLastError(error);
        return false;
    }
    if (!CloseHandle(file)) {
        const DWORD error = GetLastError();
        TakeBackClosed(name, end);
        SetLastError(error);
        return false;
    }
    return true;
}

namespace {

// Room for the zero bytes that close a torn record and the record after them.
char PaddedRecord[2 * sizeof(ResultsRecord)];

}  // namespace

bool AppendRecord(const char* name, const void* record) {
    DWORD end = 0;
    HANDLE file = openForAppend(name, end);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD size = sizeof(ResultsRecord);
    const DWORD padding = (size - end % size) % size;
    std::memset(PaddedRecord, 0, padding);
    std::memcpy(PaddedRecord + padding, record, size);
    return WriteWhole(file, name, end, PaddedRecord, padding + size);
}

HANDLE openForAppend(const char* name, DWORD& end) {
    HANDLE file =
        CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return file;
    }
    end = SetFilePointer(file, 0, nullptr, FILE_END);
    // A file whose end cannot be reached (4 GB and more) would be written
    // from its start, over earlier runs: it counts as not opened.
    if (end == INVALID_SET_FILE_POINTER) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Each asks for another folder until its file holds the run whole.
void writeResultsBin() {
    while (!AppendRecord(kResultsBinName, &Results)) {
        askForResultsFolder();
    }
}

void writeResultsTxt() {
    while (!AppendRunText(kResultsTxtName, Results)) {
        askForResultsFolder();
    }
}

bool AppendRunText(const char* name, const ResultsRecord& record) {
    // Opened for reading too, so that its last byte tells whether the last
    // line was cut short; a block after one starts on a line of its own.
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD end = SetFilePointer(file, 0, nullptr, FILE_END);
    // A last byte that cannot be read is taken for a line break: the block
    // is still written.
    char last = '\n';
    DWORD read = 0;
    if (end != INVALID_SET_FILE_POINTER && end > 0 &&
        SetFilePointer(file, static_cast<LONG>(end - 1), nullptr, FILE_BEGIN) == end - 1 &&
        !(ReadFile(file, &last, 1, &read, nullptr) && read == 1)) {
        last = '\n';
    }
    // A file whose end cannot be reached is not written, as openForAppend has it.
    if (end == INVALID_SET_FILE_POINTER || SetFilePointer(file, 0, nullptr, FILE_END) != end) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        return false;
    }
    // CR LF, or the LF of a line cut after its CR.
    const uint32_t lead = last == '\n' ? 0 : last == '\r' ? 1 : 2;
    const uint32_t length = formatResultsText(record, RunBlock + 2, sizeof RunBlock - 2);
    RunBlock[0] = '\r';
    RunBlock[1] = '\n';
    return WriteWhole(file, name, end, RunBlock + 2 - lead, lead + length);
}

namespace {

// Opened for reading beside any other reader (a scanner, a viewer).
HANDLE OpenForReading(const char* name) {
    return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A run's record only gains bytes from one checkpoint to the next (a screen's
// results are written while it runs, and a checkpoint is taken only between
// screens), so a later state holds every byte of an earlier one.
bool IsSameRun(const ResultsRecord& wanted, const ResultsRecord& candidate) {
    const bool endTicksAgree =
        wanted.endTick == candidate.endTick || (wanted.endTick == 0 && candidate.endTick != 0);
    const bool sameStart =
        wanted.startTick == candidate.startTick &&
        std::memcmp(&wanted.localTime, &candidate.localTime, sizeof wanted.localTime) == 0 &&
        std::memcmp(&wanted.systemInfo, &candidate.systemInfo, sizeof wanted.systemInfo) == 0 &&
        std::memcmp(&wanted.osVersion, &candidate.osVersion, sizeof wanted.osVersion) == 0;
    if (!endTicksAgree || !sameStart) {
        return false;
    }
    const auto* a = reinterpret_cast<const unsigned char*>(&wanted);
    const auto* b = reinterpret_cast<const unsigned char*>(&candidate);
    constexpr size_t endTickAt = offsetof(ResultsRecord, endTick);
    constexpr size_t afterEndTick = endTickAt + sizeof(uint32_t);
    for (size_t i = 0; i < sizeof wanted; ++i) {
        if ((i < endTickAt || i >= afterEndTick) && a[i] != 0 && a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// One record read from a file, and the window a text search slides over it.
ResultsRecord ReadRecord;
constexpr DWORD kSearchChunk = 65536;
char SearchWindow[kRunBlockMaxBytes + kSearchChunk];

}  // namespace

RecordSearch FindRunRecord(const char* name, const ResultsRecord& wanted, ResultsRecord& found) {
    HANDLE file = OpenForReading(name);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? RecordSearch::notFound
                   : RecordSearch::unreadable;
    }
    RecordSearch result = RecordSearch::notFound;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, &ReadRecord, sizeof ReadRecord, &read, nullptr)) {
            result = RecordSearch::unreadable;
            break;
        }
        if (read < sizeof ReadRecord) {
            break;  // the end, or a torn tail
        }
        if (IsSameRun(wanted, ReadRecord)) {
            found = ReadRecord;
            result = RecordSearch::found;
            break;
        }
    }
    CloseHandle(file);
    return result;
}

RecordSearch FindBytes(const char* name, const char* bytes, uint32_t length) {
    const std::string_view wanted(bytes, length);
    HANDLE file = OpenForReading(name);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? RecordSearch::notFound
                   : RecordSearch::unreadable;
    }
    // The window keeps the last length - 1 bytes of what it has read, so that
    // bytes lying across two chunks are still found.
    DWORD kept = 0;
    RecordSearch result = RecordSearch::notFound;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, SearchWindow + kept, kSearchChunk, &read, nullptr)) {
            result = RecordSearch::unreadable;
            break;
        }
        if (read == 0) {
            break;
        }
        const std::string_view window(SearchWindow, kept + read);
        if (window.find(wanted) != std::string_view::npos) {
            result = RecordSearch::found;
            break;
        }
        const DWORD keep = std::min<DWORD>(length - 1, kept + read);
        std::memmove(SearchWindow, SearchWindow + kept + read - keep, keep);
        kept = keep;
    }
    CloseHandle(file);
    return result;
}

RecordSearch FindRunText(const char* name, const ResultsRecord& record) {
    const uint32_t length = formatResultsText(record, RunBlock, sizeof RunBlock);
    return FindBytes(name, RunBlock, length);
}

void showLastError() {
    char* text = nullptr;
    // Inserts are left as they are: a system text may name some (a disk to
    // insert, a drive), and there are no values to put there.
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, GetLastError(), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    MessageBoxA(MainWindow, text, nullptr, MB_ICONHAND | MB_TASKMODAL);
    LocalFree(text);
}

void chooseFolder() {
    ChosenFolder[0] = '\0';
    BROWSEINFOA info = {};
    info.hwndOwner = MainWindow;
    info.pszDisplayName = ChosenFolder;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
    // The chooser is a COM client and needs a single-threaded apartment on this
    // thread; without one it may show nothing, and the data could not be saved.
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
    if (item != nullptr) {
        // The chooser leaves the folder's bare name in the buffer; without a
        // full path it would be taken relative to the current directory.
        if (!SHGetPathFromIDListA(item, ChosenFolder)) {
            ChosenFolder[0] = '\0';
        }
        CoTaskMemFree(item);
    }
    if (SUCCEEDED(apartment)) {
        CoUninitialize();
    }
}

void askForResultsFolder() {
    for (;;) {
        showLastError();
        chooseFolder();
        if (SetCurrentDirectoryA(ChosenFolder)) {
            return;
        }
    }
}
