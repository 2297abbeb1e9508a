// The vertical blank through the kernel's wait or the compositor's clock,
// both looked up at run time.
#include "trials/vertical_blank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/windows_api.h"

namespace {

using OpenAdapterCall = LONG(APIENTRY*)(D3DKMT_OPENADAPTERFROMHDC*);
using WaitForVblankCall = LONG(APIENTRY*)(const D3DKMT_WAITFORVERTICALBLANKEVENT*);
using CompositionTimingCall = HRESULT(WINAPI*)(HWND, DWM_TIMING_INFO*);

using CloseAdapterCall = LONG(APIENTRY*)(const D3DKMT_CLOSEADAPTER*);

bool opened;
VblankSource source;
WaitForVblankCall waitForVblank;
CloseAdapterCall closeAdapter;
CompositionTimingCall compositionTiming;
D3DKMT_HANDLE adapter;
D3DDDI_VIDEO_PRESENT_SOURCE_ID videoSource;
// After the kernel's wait failed: when the adapter was last tried again.
int64_t lastReopenTry;

// The refresh interval measured or handed over, which the compositor clock's
// wait prefers to its stated one and a failed wait's prediction uses.
double measuredPeriod;
// The last vertical blank a wait told, in counter counts; 0 before the first.
int64_t lastTold;

template <typename Call>
Call Lookup(HMODULE module, const char* name) {
    if (module == nullptr) {
        return nullptr;
    }
    // Through the generic function pointer, which converts to any other.
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool ReadCompositionTiming(DWM_TIMING_INFO* info) {
    std::memset(info, 0, sizeof *info);
    info->cbSize = sizeof *info;
    return compositionTiming != nullptr && compositionTiming(nullptr, info) == S_OK;
}

// Opens the adapter of the primary display through the screen's context.
bool OpenKernelWait() {
    HMODULE gdi = GetModuleHandleA("gdi32.dll");
    const auto openAdapter = Lookup<OpenAdapterCall>(gdi, "D3DKMTOpenAdapterFromHdc");
    waitForVblank = Lookup<WaitForVblankCall>(gdi, "D3DKMTWaitForVerticalBlankEvent");
    closeAdapter = Lookup<CloseAdapterCall>(gdi, "D3DKMTCloseAdapter");
    if (openAdapter == nullptr || waitForVblank == nullptr) {
        return false;
    }
    HDC screen = GetDC(nullptr);
    D3DKMT_OPENADAPTERFROMHDC open = {};
    open.hDc = screen;
    const LONG status = openAdapter(&open);
    ReleaseDC(nullptr, screen);
    if (status != 0) {
        return false;
    }
    adapter = open.hAdapter;
    videoSource = open.VidPnSourceId;
    return true;
}

// The compositor clock's period: the measured one, else the stated one.
double ClockPeriod(const DWM_TIMING_INFO& info) {
    return measuredPeriod > 0 ? measuredPeriod : static_cast<double>(info.qpcRefreshPeriod);
}

// The kernel's wait on the adapter open now: its vertical blank's time, or 0
// when the wait failed.
int64_t KernelWait() {
    D3DKMT_WAITFORVERTICALBLANKEVENT wait = {};
    wait.hAdapter = adapter;
    wait.VidPnSourceId = videoSource;
    return waitForVblank(&wait) == 0 ? CounterNow() : 0;
}

// After a failed wait (the adapter stopped or the display reset) the old
// handle is closed and the adapter opened again, at most once a second, so
// that a display back after its reset is waited for by the kernel again.
int64_t KernelWaitOpenedAgain() {
    const int64_t now = CounterNow();
    if (lastReopenTry != 0 && now - lastReopenTry < CounterFrequency()) {
        return 0;
    }
    lastReopenTry = now;
    if (closeAdapter != nullptr && adapter != 0) {
        D3DKMT_CLOSEADAPTER closing = {};
        closing.hAdapter = adapter;
        closeAdapter(&closing);
        adapter = 0;
    }
    return OpenKernelWait() ? KernelWait() : 0;
}

// The first vertical blank after now of the clock that has one at `last`
// and one every `period` counts.
int64_t NextOnClock(int64_t last, double period) {
    const int64_t now = CounterNow();
    const double refreshes = std::floor(static_cast<double>(now - last) / period) + 1;
    return last + static_cast<int64_t>(std::llround(refreshes * period));
}

int64_t WaitForCompositorVblank() {
    DWM_TIMING_INFO info;
    if (!ReadCompositionTiming(&info)) {
        return 0;
    }
    const double period = ClockPeriod(info);
    if (period <= 0) {
        return 0;
    }
    const int64_t next = NextOnClock(static_cast<int64_t>(info.qpcVBlank), period);
    WaitForCounter(next);
    return next;
}

RefreshMeasurement FromPeriod(double periodCounts, uint32_t intervals) {
    RefreshMeasurement m;
    if (periodCounts <= 0) {
        return m;
    }
    m.periodCounts = periodCounts;
    m.refreshMilliHz = static_cast<uint32_t>(
        std::llround(static_cast<double>(CounterFrequency()) * 1000.0 / periodCounts));
    m.intervals = intervals;
    return m;
}

// The kernel's wait: the wake times of at least minimumMs of vertical blanks.
// Each interval counts as the whole number of the shortest intervals' length
// it spans, so an overslept vertical blank does not lengthen the figure.
RefreshMeasurement MeasureByKernelWait(uint32_t minimumMs) {
    constexpr uint32_t kRoom = 2048;
    static int64_t wakes[kRoom];
    const int64_t span = CounterFrequency() * minimumMs / 1000;
    uint32_t count = 0;
    wakes[count++] = WaitForVerticalBlank();
    while (count < kRoom && wakes[count - 1] - wakes[0] < span) {
        wakes[count++] = WaitForVerticalBlank();
    }
    if (count < 3) {
        return {};
    }
    // The median interval, which wake-up lateness hardly moves.
    static int64_t intervals[kRoom];
    for (uint32_t i = 1; i < count; ++i) {
        intervals[i - 1] = wakes[i] - wakes[i - 1];
    }
    std::nth_element(intervals, intervals + (count - 1) / 2, intervals + (count - 1));
    const double typical = static_cast<double>(intervals[(count - 1) / 2]);
    if (typical <= 0) {
        return {};
    }
    uint32_t refreshes = 0;
    for (uint32_t i = 1; i < count; ++i) {
        refreshes += static_cast<uint32_t>(std::max<long long>(
            1, std::llround(static_cast<double>(wakes[i] - wakes[i - 1]) / typical)));
    }
    return FromPeriod(static_cast<double>(wakes[count - 1] - wakes[0]) / refreshes, refreshes);
}

RefreshMeasurement MeasureByCompositorClock(uint32_t minimumMs) {
    DWM_TIMING_INFO first;
    if (!ReadCompositionTiming(&first)) {
        return {};
    }
    WaitForCounter(CounterNow() + CounterFrequency() * minimumMs / 1000);
    DWM_TIMING_INFO last;
    if (!ReadCompositionTiming(&last)) {
        return {};
    }
    if (last.cRefresh > first.cRefresh && last.qpcVBlank > first.qpcVBlank) {
        const auto refreshes = static_cast<uint32_t>(last.cRefresh - first.cRefresh);
        return FromPeriod(static_cast<double>(last.qpcVBlank - first.qpcVBlank) / refreshes,
                          refreshes);
    }
    return FromPeriod(static_cast<double>(last.qpcRefreshPeriod), 0);
}

}  // namespace

VblankSource OpenVerticalBlank() {
    if (opened) {
        return source;
    }
    opened = true;
    // The compositor's clock also stands in where the kernel's wait fails.
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    compositionTiming = Lookup<CompositionTimingCall>(dwm, "DwmGetCompositionTimingInfo");
    if (OpenKernelWait()) {
        source = VblankSource::kernelWait;
        return source;
    }
    DWM_TIMING_INFO info;
    source = ReadCompositionTiming(&info) && info.qpcRefreshPeriod > 0
                 ? VblankSource::compositorClock
                 : VblankSource::none;
    return source;
}

int64_t CounterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

int64_t CounterFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

void WaitForCounter(int64_t moment) {
    const int64_t margin = CounterFrequency() / 500;
    while (moment - CounterNow() > margin) {
        Sleep(1);
    }
    while (CounterNow() < moment) {
        Sleep(0);
    }
}

int64_t WaitForVerticalBlank() {
    int64_t told = 0;
    switch (OpenVerticalBlank()) {
        case VblankSource::kernelWait:
            told = adapter != 0 ? KernelWait() : 0;
            break;
        case VblankSource::compositorClock:
            told = WaitForCompositorVblank();
            break;
        case VblankSource::none:
            break;
    }
    if (told != 0) {
        lastTold = told;
    }
    return told;
}

int64_t WaitForPacedVerticalBlank(bool& predicted) {
    predicted = false;
    int64_t told = WaitForVerticalBlank();
    if (told == 0 && OpenVerticalBlank() == VblankSource::kernelWait) {
        told = KernelWaitOpenedAgain();
        if (told == 0) {
            told = WaitForCompositorVblank();
        }
        if (told != 0) {
            lastTold = told;
        }
    }
    if (told != 0 || measuredPeriod <= 0 || lastTold == 0) {
        return told;
    }
    predicted = true;
    const int64_t next = NextOnClock(lastTold, measuredPeriod);
    WaitForCounter(next);
    return next;
}

RefreshMeasurement MeasureRefresh(uint32_t minimumMs) {
    RefreshMeasurement m;
    switch (OpenVerticalBlank()) {
        case VblankSource::kernelWait:
            m = MeasureByKernelWait(minimumMs);
            break;
        case VblankSource::compositorClock:
            m = MeasureByCompositorClock(minimumMs);
            break;
        case VblankSource::none:
            break;
    }
    measuredPeriod = m.periodCounts;
    return m;
}

void UseRefreshPeriod(double periodCounts) {
    measuredPeriod = periodCounts;
}

double RefreshPeriodCounts() {
    return measuredPeriod;
}

bool ReadCompositorFrameCounts(CompositorFrameCounts& counts) {
    if (compositionTiming == nullptr) {
        compositionTiming = Lookup<CompositionTimingCall>(LoadLibraryA("dwmapi.dll"),
                                                          "DwmGetCompositionTimingInfo");
    }
    DWM_TIMING_INFO info;
    if (!ReadCompositionTiming(&info)) {
        return false;
    }
    counts.missed = info.cFramesMissed;
    counts.dropped = info.cFramesDropped;
    return true;
}

uint32_t NominalRefreshHz() {
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) ||
        mode.dmDisplayFrequency <= 1) {
        return 0;
    }
    return mode.dmDisplayFrequency;
}

uint32_t StatedRefreshMilliHz() {
    if (compositionTiming == nullptr) {
        compositionTiming = Lookup<CompositionTimingCall>(LoadLibraryA("dwmapi.dll"),
                                                          "DwmGetCompositionTimingInfo");
    }
    DWM_TIMING_INFO info;
    if (ReadCompositionTiming(&info) && info.rateRefresh.uiDenominator != 0 &&
        info.rateRefresh.uiNumerator != 0) {
        return static_cast<uint32_t>((static_cast<uint64_t>(info.rateRefresh.uiNumerator) * 1000 +
                                      info.rateRefresh.uiDenominator / 2) /
                                     info.rateRefresh.uiDenominator);
    }
    return NominalRefreshHz() * 1000;
}

bool ReadCompositorClock(CompositorClockReading& reading) {
    if (compositionTiming == nullptr) {
        compositionTiming = Lookup<CompositionTimingCall>(LoadLibraryA("dwmapi.dll"),
                                                          "DwmGetCompositionTimingInfo");
    }
    DWM_TIMING_INFO info;
    if (!ReadCompositionTiming(&info) || info.qpcRefreshPeriod == 0 || info.qpcVBlank == 0) {
        return false;
    }
    reading.vblank = static_cast<int64_t>(info.qpcVBlank);
    // The composition's own moment where the compositor tells it: content
    // complete before it is taken.
    reading.take = static_cast<int64_t>(info.qpcCompose != 0 ? info.qpcCompose : info.qpcVBlank);
    reading.refreshCount = info.cRefresh;
    reading.statedPeriod = static_cast<double>(info.qpcRefreshPeriod);
    return true;
}

int64_t LastToldVerticalBlank() {
    return lastTold;
}
