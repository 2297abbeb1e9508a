// The display's timing calls: the reported rate agrees between
// EnumDisplaySettingsA and GetDeviceCaps VREFRESH, the performance counter
// moves forward, and the compositor's timing call answers with a refresh
// period and a count of missed and dropped frames that never goes back (the
// delay after the vertical blank at which a compositor takes the content, and
// its missed deadlines, are the simulated layer's alone: Wine's compositor
// keeps no refresh, and its counts stay 0). The kernel's vertical-blank calls exist on Windows but
// not under Wine 8 (gdi32 does not export them there): where they are missing the case says so and
// checks only what the program relies on then, that the lookup fails cleanly; the simulated layer
// has them and its wait is checked.
#include <cstdio>

#include "conformance.h"

namespace {

template <typename Call>
Call Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

CONFORMANCE_CASE(ReportedRefreshAgreesBetweenModeAndDeviceCaps) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    CHECK(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    CHECK((mode.dmFields & DM_DISPLAYFREQUENCY) != 0);
    HDC screen = GetDC(nullptr);
    CHECK_EQ(static_cast<int>(mode.dmDisplayFrequency), GetDeviceCaps(screen, VREFRESH));
    CHECK_EQ(static_cast<int>(mode.dmPelsWidth), GetDeviceCaps(screen, HORZRES));
    ReleaseDC(nullptr, screen);
    std::printf("  display: %lu x %lu at %lu Hz\n", static_cast<unsigned long>(mode.dmPelsWidth),
                static_cast<unsigned long>(mode.dmPelsHeight),
                static_cast<unsigned long>(mode.dmDisplayFrequency));
}

CONFORMANCE_CASE(PerformanceCounterMovesWithTheClock) {
    LARGE_INTEGER frequency;
    LARGE_INTEGER before;
    LARGE_INTEGER after;
    CHECK(QueryPerformanceFrequency(&frequency));
    CHECK(frequency.QuadPart >= 1000000);
    CHECK(QueryPerformanceCounter(&before));
    Sleep(20);
    CHECK(QueryPerformanceCounter(&after));
    // At least the 20 ms slept.
    CHECK(after.QuadPart - before.QuadPart >= frequency.QuadPart / 50);
}

CONFORMANCE_CASE(CompositionTimingStatesARefreshPeriod) {
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    CHECK(dwm != nullptr);
    using Call = HRESULT(WINAPI*)(HWND, DWM_TIMING_INFO*);
    const Call timing = dwm != nullptr ? Lookup<Call>(dwm, "DwmGetCompositionTimingInfo") : nullptr;
    CHECK(timing != nullptr);
    if (timing == nullptr) {
        return;
    }
    DWM_TIMING_INFO info = {};
    info.cbSize = sizeof info;
    CHECK(timing(nullptr, &info) == S_OK);
    CHECK(info.rateRefresh.uiDenominator != 0);
    CHECK(info.qpcRefreshPeriod > 0);
    std::printf("  compositor: %u/%u Hz, period %llu counts, refresh %llu\n",
                info.rateRefresh.uiNumerator, info.rateRefresh.uiDenominator,
                static_cast<unsigned long long>(info.qpcRefreshPeriod),
                static_cast<unsigned long long>(info.cRefresh));
    DWM_TIMING_INFO wrongSize = {};
    wrongSize.cbSize = 4;
    CHECK(timing(nullptr, &wrongSize) != S_OK);
    // The compositor's own count of missed and dropped frames, which the
    // programs note per block, never goes back between two reads.
    Sleep(50);
    DWM_TIMING_INFO later = {};
    later.cbSize = sizeof later;
    CHECK(timing(nullptr, &later) == S_OK);
    CHECK(later.cFramesMissed >= info.cFramesMissed);
    CHECK(later.cFramesDropped >= info.cFramesDropped);
    std::printf("  compositor frames missed %llu, dropped %llu\n",
                static_cast<unsigned long long>(later.cFramesMissed),
                static_cast<unsigned long long>(later.cFramesDropped));
}

CONFORMANCE_CASE(KernelVerticalBlankWaitWhereItExists) {
    HMODULE gdi = GetModuleHandleA("gdi32.dll");
    CHECK(gdi != nullptr);
    using Open = LONG(APIENTRY*)(D3DKMT_OPENADAPTERFROMHDC*);
    using Wait = LONG(APIENTRY*)(const D3DKMT_WAITFORVERTICALBLANKEVENT*);
    using Close = LONG(APIENTRY*)(const D3DKMT_CLOSEADAPTER*);
    const Open open = Lookup<Open>(gdi, "D3DKMTOpenAdapterFromHdc");
    const Wait wait = Lookup<Wait>(gdi, "D3DKMTWaitForVerticalBlankEvent");
    const Close close = Lookup<Close>(gdi, "D3DKMTCloseAdapter");
#if defined(_WIN32)
    if (wait == nullptr) {
        std::printf(
            "  D3DKMTWaitForVerticalBlankEvent: not exported by this gdi32 (as under "
            "Wine 8); the wait is checked on the simulated layer only\n");
        return;
    }
#else
    CHECK(open != nullptr && wait != nullptr && close != nullptr);
#endif
    if (open == nullptr || wait == nullptr || close == nullptr) {
        return;
    }
    D3DKMT_OPENADAPTERFROMHDC adapter = {};
    adapter.hDc = GetDC(nullptr);
    CHECK_EQ(open(&adapter), 0);
    ReleaseDC(nullptr, adapter.hDc);
    D3DKMT_WAITFORVERTICALBLANKEVENT request = {};
    request.hAdapter = adapter.hAdapter;
    request.VidPnSourceId = adapter.VidPnSourceId;
    LARGE_INTEGER frequency;
    LARGE_INTEGER first;
    LARGE_INTEGER last;
    QueryPerformanceFrequency(&frequency);
    CHECK_EQ(wait(&request), 0);
    QueryPerformanceCounter(&first);
    for (int i = 0; i < 10; ++i) {
        CHECK_EQ(wait(&request), 0);
    }
    QueryPerformanceCounter(&last);
    // Ten refreshes of a display between 24 and 500 Hz.
    const double seconds = static_cast<double>(last.QuadPart - first.QuadPart) /
                           static_cast<double>(frequency.QuadPart);
    CHECK(seconds > 10.0 / 500 && seconds < 10.0 / 24);
    D3DKMT_CLOSEADAPTER closing = {};
    closing.hAdapter = adapter.hAdapter;
    CHECK_EQ(close(&closing), 0);
}
