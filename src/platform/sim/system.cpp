// Kernel facts, process state, the clipboard, the cursor, system metrics and
// the string formatter.
#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "resource_files.h"
#include "sim_internal.h"

namespace sim {

// Answers Win32 system calls from two records that live as long as the process: Facts() describes
// the simulated machine, and Process() holds what the program changes while it runs. Each is built
// on its first call and returned by reference, so a change made through one call is seen by the
// next. Queries mostly copy out of these records, while setters, the clipboard, the cursor and the
// timer calls update them. Text formatting works only on its arguments, and resource lookups hand
// out pointers into stored bytes.
SystemFacts& Facts() {
    static SystemFacts facts = [] {
        SystemFacts f;
        f.systemInfo.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
        f.systemInfo.dwPageSize = 4096;
        f.systemInfo.lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
        f.systemInfo.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFEFFFF);
        // One bit per processor: 0x3 is binary 11, which agrees with the count of 2 below, so
        // change the two together.
        f.systemInfo.dwActiveProcessorMask = 0x3;
        f.systemInfo.dwNumberOfProcessors = 2;
        f.systemInfo.dwProcessorType = PROCESSOR_INTEL_PENTIUM;
        f.systemInfo.dwAllocationGranularity = 65536;
        f.systemInfo.wProcessorLevel = 6;
        f.systemInfo.wProcessorRevision = 0x3A09;
        return f;
    }();
    return facts;
}

// The priorities are copied from Facts() once, on the first call, which may come from something as
// small as SetLastError. Changing them in Facts() after that no longer reaches the process.
ProcessState& Process() {
    static ProcessState state = [] {
        ProcessState p;
        p.priorityClass = Facts().priorityClass;
        p.threadPriority = Facts().threadPriority;
        return p;
    }();
    return state;
}

}  // namespace sim

using namespace sim;

namespace {

// Distinct pseudo-handles, as the real ones are (-1 and -2).
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));

}  // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    return name == nullptr ? kModule : ModuleOfName(name);
}

// Throwing unwinds the stack, so destructors run and the exit code travels to whoever catches
// ProcessExit. The function must not return, since callers have no code for that case.
void WINAPI ExitProcess(UINT exitCode) {
    throw ProcessExit{exitCode};
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    // The caller has to fill in the size field before the call, as Windows requires.
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(122);  // ERROR_INSUFFICIENT_BUFFER
        return FALSE;
    }
    *info = Facts().version;
    // The assignment above also overwrote the size field with the one stored in the facts, so it
    // is set again here.
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    return TRUE;
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
    *info = Facts().systemInfo;
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
    *time = Facts().localTime;
}

HANDLE WINAPI GetCurrentProcess(void) {
    return kCurrentProcess;
}

HANDLE WINAPI GetCurrentThread(void) {
    return kCurrentThread;
}

DWORD WINAPI GetPriorityClass(HANDLE process) {
    return process == kCurrentProcess ? Process().priorityClass : 0;
}

BOOL WINAPI SetPriorityClass(HANDLE process, DWORD priorityClass) {
    if (process != kCurrentProcess) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Process().priorityClass = priorityClass;
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE thread) {
    // 0x7FFFFFFF is the API's error value; 0 could not serve, because it means normal priority.
    return thread == kCurrentThread ? Process().threadPriority : 0x7FFFFFFF;
}

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
    // Handles made by CreateThread are tried first and keep their priority in their own record.
    // False means the handle is not one of those, which leaves only the pseudo-handle of the
    // current thread.
    if (SetOwnThreadPriority(thread, priority)) {
        return TRUE;
    }
    if (thread != kCurrentThread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Process().threadPriority = priority;
    return TRUE;
}

DWORD WINAPI GetLastError(void) {
    return Process().lastError;
}

void WINAPI SetLastError(DWORD error) {
    Process().lastError = error;
}

BOOL WINAPI OpenClipboard(HWND) {
    // Opening fails while the clipboard is open and closing fails at zero, so the count only moves
    // between 0 and 1.
    if (Process().clipboardOpenCount > 0) {
        return FALSE;
    }
    ++Process().clipboardOpenCount;
    return TRUE;
}

BOOL WINAPI EmptyClipboard(void) {
    if (Process().clipboardOpenCount == 0) {
        SetLastError(1418);  // ERROR_CLIPBOARD_NOT_OPEN
        return FALSE;
    }
    Facts().clipboardText.clear();
    Process().clipboardEmptied = true;
    return TRUE;
}

BOOL WINAPI CloseClipboard(void) {
    if (Process().clipboardOpenCount == 0) {
        return FALSE;
    }
    --Process().clipboardOpenCount;
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
    *point = Facts().cursor;
    return TRUE;
}

int WINAPI ShowCursor(BOOL show) {
    // Calls accumulate: from 0, two hides give -2, and two shows are needed to get back to 0.
    Process().cursorDisplayCount += show ? 1 : -1;
    return Process().cursorDisplayCount;
}

int WINAPI GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
            return Facts().screenWidth;
        case SM_CYSCREEN:
            return Facts().screenHeight;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        default:
            return 0;
    }
}

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR) {
    return reinterpret_cast<HICON>(static_cast<uintptr_t>(0x10003));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR) {
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x10005));
}

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT size) {
    if (caps == nullptr || size != sizeof(TIMECAPS)) {
        return TIMERR_NOCANDO;
    }
    *caps = Facts().timeCaps;
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeBeginPeriod(UINT period) {
    if (period < Facts().timeCaps.wPeriodMin || period > Facts().timeCaps.wPeriodMax) {
        return TIMERR_NOCANDO;
    }
    Process().timerPeriods.push_back(period);
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT period) {
    auto& periods = Process().timerPeriods;
    // Only the first match is removed, so requests pair up: after beginning period 1 twice and
    // ending it once, one entry remains.
    auto it = std::find(periods.begin(), periods.end(), period);
    if (it == periods.end()) {
        return TIMERR_NOCANDO;
    }
    periods.erase(it);
    return TIMERR_NOERROR;
}

// The subset of wvsprintfA's format: %[-][0][width][l|h](d|i|u|x|X|c|s) and
// %%. As on Windows, "l" means a 32-bit value, and the output is limited to
// 1024 characters.
int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) {
    std::string out;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        bool zero = false;
        // Zeros before the width are taken as flags, so "%08X" sets zero and then reads a width of
        // 8; 0xBEEF becomes "0000BEEF".
        for (; *p == '-' || *p == '0'; ++p) {
            left = left || *p == '-';
            zero = zero || *p == '0';
        }
        size_t width = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            width = width * 10 + static_cast<size_t>(*p - '0');
        }
        // The prefix is only stepped over, because the conversions below read 32-bit types
        // whatever the size of the host's long.
        if (*p == 'l' || *p == 'h') {
            ++p;
        }
        std::string field;
        char conversion = *p;
        switch (conversion) {
            case 'd':
            case 'i':
                field = std::to_string(va_arg(args, int32_t));
                break;
            case 'u':
                field = std::to_string(va_arg(args, uint32_t));
                break;
            case 'x':
            case 'X': {
                uint32_t v = va_arg(args, uint32_t);
                const char* digits = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
                // Digits come out lowest first and are inserted at the front: 47 gives "f", then
                // "2f". Testing at the end lets 0 still produce one digit.
                do {
                    field.insert(field.begin(), digits[v % 16]);
                    v /= 16;
                } while (v != 0);
                break;
            }
            case 'c':
                field = std::string(1, static_cast<char>(va_arg(args, int)));
                break;
            case 's': {
                const char* s = va_arg(args, const char*);
                field = s != nullptr ? s : "(null)";
                break;
            }
            default:
                // Stepping back cancels the loop's own increment, so the unknown character is
                // printed as plain text: "%5q" yields "q". When the format ends after a "%", this
                // also keeps the loop from running past the terminator.
                --p;
                continue;
        }
        if (field.size() < width) {
            // The width is a minimum, so longer fields are never cut. Left alignment overrides
            // zero padding, as trailing zeros would turn 7 into 700.
            std::string pad(width - field.size(), zero && !left ? '0' : ' ');
            field = left ? field + pad : pad + field;
        }
        out += field;
    }
    if (out.size() > 1024) {
        out.resize(1024);
    }
    // The extra byte is the terminator, so the buffer needs room for up to 1025 bytes. The
    // returned length leaves it out.
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return static_cast<int>(out.size());
}

namespace sim {
namespace {

// The RCDATA resources of the program's resource script, as its .exe would
// carry them (resource_files.h), by identifier.
std::map<WORD, std::vector<uint8_t>>& ScriptDataResources() {
    // Built on the first lookup and kept, because resource handles point at the vectors inside
    // this map.
    static std::map<WORD, std::vector<uint8_t>> resources = [] {
        std::map<WORD, std::vector<uint8_t>> found;
        for (const auto& [id, name] : ScriptResources("RCDATA")) {
            found[static_cast<WORD>(id)] = ResourceFileBytes(name);
        }
        return found;
    }();
    return resources;
}

}  // namespace
}  // namespace sim

// The resources of data the test gave the program (SystemFacts::resources),
// found by integer identifier and type as in the program's .exe; without
// one, the RCDATA resources of the resource script. The handle is the entry
// itself; loading and locking give its bytes.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (module != nullptr && module != kModule) {
        SetLastError(6);  // ERROR_INVALID_HANDLE
        return nullptr;
    }
    // Only integer identifiers are supported; a pointer to a real string is refused before the
    // casts below could cut it down to a WORD.
    if (!IS_INTRESOURCE(name) || !IS_INTRESOURCE(type)) {
        SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    const auto key = std::make_pair(static_cast<WORD>(reinterpret_cast<uintptr_t>(type)),
                                    static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
    auto it = Facts().resources.find(key);
    // Resources in Facts() win over the script's entry with the same identifier.
    if (it == Facts().resources.end() && key.first == 10) {  // RT_RCDATA
        auto data = ScriptDataResources().find(key.second);
        if (data != ScriptDataResources().end()) {
            return reinterpret_cast<HRSRC>(&data->second);
        }
    }
    if (it == Facts().resources.end()) {
        SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(&it->second);
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
    // The handle is the address of a byte vector, so it must come from FindResourceA.
    // SizeofResource needs that same handle, not the pointer returned here.
    return resource == nullptr ? nullptr
                               : reinterpret_cast<std::vector<uint8_t>*>(resource)->data();
}

LPVOID WINAPI LockResource(HGLOBAL data) {
    return data;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
    return resource == nullptr
               ? 0
               : static_cast<DWORD>(reinterpret_cast<std::vector<uint8_t>*>(resource)->size());
}

LPSTR WINAPI GetCommandLineA(void) {
    // The system keeps one buffer for the process's life.
    static std::string commandLine;
    // Refilled on each call, so edits the program made through an earlier pointer are replaced and
    // the text in Facts() stays unchanged.
    commandLine = Facts().commandLine;
    return commandLine.data();
}
