// The display: its refresh clock, the desktop compositor that takes the
// windows' content at each vertical blank, the log of what the screen showed
// at each refresh, and the calls that tell a program about the display's
// timing: the mode, the performance counter, the compositor's timing, and the
// kernel's vertical-blank calls, which a system may lack (Wine 8 does).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "sim_internal.h"

namespace sim {
namespace {

constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr uint64_t kMilliHzMicros = 1000 * kMicrosPerSecond;  // 10^9: micros x milliHz per refresh
// An arbitrary start, so that nothing relies on the counter starting at 0.
constexpr int64_t kCounterStart = 123456789;

// What the program drew into a window since it was last painted.
struct DrawnContent {
    int imageId = 0;
    std::vector<std::pair<std::string, COLORREF>> texts;
};
std::map<HWND, DrawnContent> drawn;

// The index of the next vertical blank to compose at: the first after the
// start (a vertical blank at the start itself came before anything was drawn).
bool compositionStarted = false;
uint64_t nextComposition = 0;
// The last two compositions: what each took and whether it met its deadline.
struct Composition {
    ScreenContent content;
    bool inTime = true;
};
Composition lastTaken;
Composition takenBefore;
uint64_t compositionsMissed = 0;
uint64_t framesDropped = 0;
std::vector<ShownRun> screenLog;

constexpr COLORREF kRed = 0x0000FF;

std::string Lower(const char* text) {
    std::string s = text;
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Class names are compared without regard to case, as the system does.
bool IsBitmapStatic(const Window& w) {
    return Lower(w.className.c_str()) == "static" && (w.style & SS_TYPEMASK) == SS_BITMAP;
}

bool HasText(HWND hwnd, const char* text, bool redOnly) {
    auto it = drawn.find(hwnd);
    if (it == drawn.end()) {
        return false;
    }
    return std::any_of(it->second.texts.begin(), it->second.texts.end(), [&](const auto& t) {
        return t.first == text && (!redOnly || t.second == kRed);
    });
}

// Appends refresh `refresh` with the content to the log.
void LogRefresh(uint64_t refresh, const ScreenContent& content) {
    if (!screenLog.empty() && screenLog.back().content == content &&
        screenLog.back().firstRefresh + screenLog.back().refreshes == refresh) {
        ++screenLog.back().refreshes;
        return;
    }
    screenLog.push_back(ShownRun{refresh, 1, VblankMicros(refresh), content});
}

// The adapter handles D3DKMTOpenAdapterFromHdc gives, a new one at each
// opening; the one open now, and when it was opened.
constexpr D3DKMT_HANDLE kFirstAdapter = 0x40000001;
D3DKMT_HANDLE nextAdapter = kFirstAdapter;
D3DKMT_HANDLE openAdapter = 0;
uint64_t adapterOpenedMicros = 0;

// Whether the adapter is reset now: its waits fail, and it cannot be opened.
bool AdapterReset(uint64_t now) {
    return now >= Display().kernelWaitFailsFromMicros && now < Display().adapterReopensFromMicros;
}

HMODULE const kGdi32 = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7F100000));
HMODULE const kDwmapi = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7F200000));
HMODULE const kUser32 = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7F300000));
HMODULE const kKernel32 = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7F400000));

template <typename Function>
FARPROC AsProc(Function* function) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

TimingModel& Timing() {
    static TimingModel model;
    return model;
}

DisplayFacts& Display() {
    static DisplayFacts facts;
    return facts;
}

int ReportedRefreshHz() {
    return static_cast<int>(Display().refreshMilliHz / 1000);
}

uint64_t VblankMicros(uint64_t index) {
    return Display().firstVblankMicros + index * kMilliHzMicros / Display().refreshMilliHz;
}

uint64_t VblankIndexAfter(uint64_t micros) {
    if (micros < Display().firstVblankMicros) {
        return 0;
    }
    uint64_t k = (micros - Display().firstVblankMicros) * Display().refreshMilliHz / kMilliHzMicros;
    while (VblankMicros(k) <= micros) {
        ++k;
    }
    while (k > 0 && VblankMicros(k - 1) > micros) {
        --k;
    }
    return k;
}

int64_t CounterAt(uint64_t micros) {
    return kCounterStart + static_cast<int64_t>(micros) * (kCounterFrequency / 1000000);
}

namespace {

// A number from 0 to 2^32 - 1 of the seed and the refresh alone (the
// finaliser of SplitMix64), so that a refresh's delay never depends on the
// order in which the clock asks.
uint64_t Scramble(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return (value ^ (value >> 31)) >> 32;
}

}  // namespace

uint64_t CompositionDelayMicros(uint64_t index) {
    const DisplayFacts& d = Display();
    uint64_t delay = d.compositionDelayMicros;
    if (d.compositionJitterMicros > 0) {
        delay += Scramble((static_cast<uint64_t>(d.compositionSeed) << 40) ^ index) %
                 (d.compositionJitterMicros + 1);
    }
    // Within the refresh, so that the takes stay in order.
    const uint64_t period = VblankMicros(index + 1) - VblankMicros(index);
    return std::min(delay, period - 1);
}

uint64_t CompositionsMissed() {
    return compositionsMissed;
}

uint64_t FramesDropped() {
    return framesDropped;
}

uint64_t NextCompositionMicros() {
    if (!compositionStarted) {
        compositionStarted = true;
        nextComposition = VblankIndexAfter(0);
    }
    return VblankMicros(nextComposition) + CompositionDelayMicros(nextComposition);
}

ScreenContent CurrentScreenContent() {
    ScreenContent content;
    Window* image = nullptr;
    for (Window* w : AllWindows()) {
        if (!IsShown(w->handle)) {
            continue;
        }
        if (IsBitmapStatic(*w)) {
            image = w;
        }
        if (HasText(w->handle, "X", true)) {
            content.errorMark = true;
        }
    }
    if (image != nullptr) {
        auto it = drawn.find(image->handle);
        content.imageId = it != drawn.end() ? it->second.imageId : 0;
        content.cross = HasText(image->handle, "+", false);
    }
    return content;
}

// The screen shows during refresh k what the composition after vertical
// blank k - 1 took, if it met its deadline; else what the one before took
// (the screen repeats its last frame, or shows a late composition a refresh
// late). A late take that a composition in time replaces is dropped.
void ComposeAtVerticalBlank() {
    const uint64_t k = nextComposition++;
    if (lastTaken.inTime) {
        LogRefresh(k, lastTaken.content);
        if (!takenBefore.inTime) {
            ++framesDropped;
        }
    } else {
        LogRefresh(k, takenBefore.content);
    }
    takenBefore = lastTaken;
    lastTaken.content = CurrentScreenContent();
    lastTaken.inTime = CompositionDelayMicros(k) <= Display().compositionDeadlineMicros;
    if (!lastTaken.inTime) {
        ++compositionsMissed;
    }
}

const std::vector<ShownRun>& ScreenLog() {
    return screenLog;
}

void NoteDrawing(const DrawingEvent& event) {
    if (event.window == nullptr) {
        return;
    }
    if (event.operation == "PaintImage") {
        drawn[event.window].imageId = event.resourceId;
    } else if (event.operation == "DrawText") {
        drawn[event.window].texts.emplace_back(event.text, event.color);
    }
}

// A repaint replaces what was drawn over the window.
void NoteRepaint(HWND hwnd) {
    auto it = drawn.find(hwnd);
    if (it != drawn.end()) {
        it->second.texts.clear();
    }
}

HMODULE ModuleOfName(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    std::string n = Lower(name);
    if (n.size() < 4 || n.compare(n.size() - 4, 4, ".dll") != 0) {
        n += ".dll";
    }
    if (n == "gdi32.dll") {
        return kGdi32;
    }
    if (n == "dwmapi.dll") {
        return kDwmapi;
    }
    if (n == "user32.dll") {
        return kUser32;
    }
    if (n == "kernel32.dll") {
        return kKernel32;
    }
    return nullptr;
}

}  // namespace sim

using namespace sim;

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) {
        return FALSE;
    }
    count->QuadPart = CounterAt(NowMicros());
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) {
        return FALSE;
    }
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    HMODULE module = ModuleOfName(name);
    if (module == nullptr) {
        SetLastError(126);  // ERROR_MOD_NOT_FOUND
    }
    return module;
}

BOOL WINAPI FreeLibrary(HMODULE module) {
    return module != nullptr ? TRUE : FALSE;
}

// The exports the program looks up at run time.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name) {
    FARPROC found = nullptr;
    if (module != nullptr && name != nullptr && !IS_INTRESOURCE(name)) {
        const std::string n = name;
        if (module == ModuleOfName("gdi32") && Display().kernelVblankCalls) {
            if (n == "D3DKMTOpenAdapterFromHdc") {
                found = AsProc(&D3DKMTOpenAdapterFromHdc);
            } else if (n == "D3DKMTCloseAdapter") {
                found = AsProc(&D3DKMTCloseAdapter);
            } else if (n == "D3DKMTWaitForVerticalBlankEvent") {
                found = AsProc(&D3DKMTWaitForVerticalBlankEvent);
            } else if (n == "D3DKMTGetScanLine") {
                found = AsProc(&D3DKMTGetScanLine);
            }
        } else if (module == ModuleOfName("dwmapi") && Display().compositionTiming) {
            if (n == "DwmGetCompositionTimingInfo") {
                found = AsProc(&DwmGetCompositionTimingInfo);
            } else if (n == "DwmFlush") {
                found = AsProc(&DwmFlush);
            }
        }
    }
    if (found == nullptr) {
        SetLastError(127);  // ERROR_PROC_NOT_FOUND
    }
    return found;
}

// The primary display only; the current and the registry's mode are the same.
BOOL WINAPI EnumDisplaySettingsA(LPCSTR device, DWORD mode, DEVMODEA* devMode) {
    if (device != nullptr || devMode == nullptr || devMode->dmSize != sizeof(DEVMODEA) ||
        (mode != ENUM_CURRENT_SETTINGS && mode != ENUM_REGISTRY_SETTINGS && mode != 0)) {
        return FALSE;
    }
    const WORD size = devMode->dmSize;
    std::memset(devMode, 0, sizeof *devMode);
    devMode->dmSize = size;
    std::memcpy(devMode->dmDeviceName, "\\\\.\\DISPLAY1", 13);
    devMode->dmFields =
        DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
    devMode->dmBitsPerPel = 32;
    devMode->dmPelsWidth = static_cast<DWORD>(Facts().screenWidth);
    devMode->dmPelsHeight = static_cast<DWORD>(Facts().screenHeight);
    devMode->dmDisplayFrequency = static_cast<DWORD>(ReportedRefreshHz());
    return TRUE;
}

// The compositor's refresh (as the exact ratio of the display's rate), its
// period and its last vertical blank in counter counts, and how many
// refreshes there have been. Since Windows 8.1 the window must be null.
HRESULT WINAPI DwmGetCompositionTimingInfo(HWND hwnd, DWM_TIMING_INFO* info) {
    if (hwnd != nullptr || info == nullptr || info->cbSize != sizeof(DWM_TIMING_INFO)) {
        return E_INVALIDARG;
    }
    std::memset(info, 0, sizeof *info);
    info->cbSize = sizeof(DWM_TIMING_INFO);
    const uint32_t milliHz = Display().refreshMilliHz;
    info->rateRefresh = {milliHz, 1000};
    info->rateCompose = info->rateRefresh;
    info->qpcRefreshPeriod =
        (static_cast<uint64_t>(kCounterFrequency) * 1000 + milliHz / 2) / milliHz;
    const uint64_t next = VblankIndexAfter(NowMicros());
    const uint64_t last = next > 0 ? next - 1 : 0;
    info->qpcVBlank = static_cast<QPC_TIME>(CounterAt(VblankMicros(last)));
    info->cRefresh = last;
    info->qpcCompose =
        static_cast<QPC_TIME>(CounterAt(VblankMicros(last) + CompositionDelayMicros(last)));
    info->cFramesMissed = CompositionsMissed();
    info->cFramesDropped = FramesDropped();
    return S_OK;
}

HRESULT WINAPI DwmFlush(void) {
    if (Display().dwmFlushWaits) {
        AdvanceClockToMicros(VblankMicros(VblankIndexAfter(NowMicros())));
    }
    return S_OK;
}

NTSTATUS APIENTRY D3DKMTOpenAdapterFromHdc(D3DKMT_OPENADAPTERFROMHDC* open) {
    if (open == nullptr || FindDc(open->hDc) == nullptr) {
        return STATUS_INVALID_PARAMETER;
    }
    if (AdapterReset(NowMicros())) {
        return STATUS_DEVICE_REMOVED;
    }
    openAdapter = nextAdapter++;
    adapterOpenedMicros = NowMicros();
    open->hAdapter = openAdapter;
    open->AdapterLuid = {0x1234, 0};
    open->VidPnSourceId = 0;
    return STATUS_SUCCESS;
}

NTSTATUS APIENTRY D3DKMTCloseAdapter(const D3DKMT_CLOSEADAPTER* close) {
    if (close == nullptr || close->hAdapter == 0 || close->hAdapter != openAdapter) {
        return STATUS_INVALID_PARAMETER;
    }
    openAdapter = 0;
    return STATUS_SUCCESS;
}

// Blocks until the next vertical blank; the thread wakes a little after it.
// A handle opened before the adapter's reset fails from the reset on.
NTSTATUS APIENTRY D3DKMTWaitForVerticalBlankEvent(const D3DKMT_WAITFORVERTICALBLANKEVENT* wait) {
    if (wait == nullptr || wait->hAdapter == 0 || wait->hAdapter != openAdapter ||
        wait->VidPnSourceId != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    const uint64_t resetAt = Display().kernelWaitFailsFromMicros;
    if (NowMicros() >= resetAt && (AdapterReset(NowMicros()) || adapterOpenedMicros < resetAt)) {
        return STATUS_DEVICE_REMOVED;
    }
    AdvanceClockToMicros(VblankMicros(VblankIndexAfter(NowMicros())));
    if (Timing().vblankWakeMicros) {
        SpendMicros(Timing().vblankWakeMicros());
    }
    return STATUS_SUCCESS;
}

// The beam's line: the visible lines, then the blanking interval, which
// begins at each vertical blank.
NTSTATUS APIENTRY D3DKMTGetScanLine(D3DKMT_GETSCANLINE* scanLine) {
    if (scanLine == nullptr || scanLine->hAdapter == 0 || scanLine->hAdapter != openAdapter ||
        scanLine->VidPnSourceId != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    const uint64_t now = NowMicros();
    const uint64_t next = VblankIndexAfter(now);
    const uint64_t visible = static_cast<uint64_t>(Facts().screenHeight);
    const uint64_t total = visible + Display().verticalBlankLines;
    if (next == 0) {
        scanLine->InVerticalBlank = FALSE;
        scanLine->ScanLine = 0;
        return STATUS_SUCCESS;
    }
    const uint64_t start = VblankMicros(next - 1);
    const uint64_t line = (visible + (now - start) * total / (VblankMicros(next) - start)) % total;
    scanLine->InVerticalBlank = line >= visible ? TRUE : FALSE;
    scanLine->ScanLine = static_cast<UINT>(line);
    return STATUS_SUCCESS;
}
