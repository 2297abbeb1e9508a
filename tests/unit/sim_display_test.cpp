// The simulated display against its own definition, and the vertical-blank
// module on it: what the screen shows at each refresh for drawings just
// before, at and just after a vertical blank; the refresh clock at
// fractional rates; the system's display-timing calls; the module's wait and
// measurement with the kernel's calls, with the compositor's clock alone (as
// under Wine 8), and with neither.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/sim_internal.h"
#include "trials/vertical_blank.h"

namespace {

// A picture in a bitmap static, as the trial block's image area is made.
struct ImageArea {
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_BITMAP, 100, 100, 171,
                                  256, nullptr, nullptr, nullptr, nullptr);
    // Sets and paints the picture: the drawing is complete when this returns.
    void show(int resourceId) {
        HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId));
        SendMessageA(window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
        UpdateWindow(window);
    }
    void drawText(const char* text, COLORREF color) {
        HDC dc = GetDC(window);
        SetTextColor(dc, color);
        RECT area = {0, 0, 171, 256};
        DrawTextA(dc, text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ReleaseDC(window, dc);
    }
    void repaint() {
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
    }
};

// The first refresh that showed the picture, or 0.
uint64_t FirstRefreshShowing(int resourceId) {
    for (const sim::ShownRun& run : sim::ScreenLog()) {
        if (run.content.imageId == resourceId) {
            return run.firstRefresh;
        }
    }
    return 0;
}

TEST(SimDisplay, ADrawingIsShownFromTheRefreshAfterTheVerticalBlankThatTookIt) {
    // 100 Hz: vertical blank k at k x 10 ms. A drawing complete before a
    // vertical blank is taken there and shown from the next refresh on; one
    // complete at the vertical blank or after it waits for the next take.
    struct Case {
        uint64_t completeMicros;
        uint64_t firstRefresh;
    };
    const std::vector<Case> cases = {
        {9999, 2}, {10000, 3}, {10001, 3}, {19999, 3}, {20000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.completeMicros);
        EXPECT_EXIT(
            {
                sim::Display().refreshMilliHz = 100000;
                ImageArea area;
                sim::AdvanceClockToMicros(c.completeMicros);
                area.show(1002);
                sim::AdvanceClockToMicros(60000);
                const uint64_t first = FirstRefreshShowing(1002);
                if (first != c.firstRefresh ||
                    sim::ScreenLog().back().startMicros != sim::VblankMicros(first)) {
                    fprintf(stderr, "shown from refresh %llu\n",
                            static_cast<unsigned long long>(first));
                    exit(1);
                }
                exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(SimDisplay, DrawingCostDelaysTheDrawingsCompletion) {
    // The picture's painting starts at 9.5 ms and takes 0.6 ms: complete at
    // 10.1 ms, after the take at 10 ms.
    sim::Display().refreshMilliHz = 100000;
    sim::Timing().drawingCostMicros = [](const sim::DrawingEvent& drawing) -> uint64_t {
        return drawing.operation == "PaintImage" ? 600 : 0;
    };
    ImageArea area;
    sim::AdvanceClockToMicros(9500);
    area.show(1004);
    EXPECT_EQ(sim::NowMicros(), 10100u);
    sim::AdvanceClockToMicros(50000);
    EXPECT_EQ(FirstRefreshShowing(1004), 3u);
}

TEST(SimDisplay, LogHoldsThePictureTheCrossAndTheRedMarkPerRefresh) {
    sim::Display().refreshMilliHz = 100000;
    ImageArea area;
    sim::AdvanceClockToMicros(5000);
    area.show(1000);
    area.drawText("+", 0x000000);
    sim::AdvanceClockToMicros(25000);
    area.repaint();  // removes the "+"
    sim::AdvanceClockToMicros(35000);
    area.drawText("X", 0x000000);  // a black X is no error mark
    area.drawText("X", 0x0000FF);
    sim::AdvanceClockToMicros(45000);
    area.show(2003);
    sim::AdvanceClockToMicros(70000);

    struct Expected {
        uint64_t firstRefresh;
        uint64_t refreshes;
        sim::ScreenContent content;
    };
    const std::vector<Expected> expected = {
        {1, 1, {0, false, false}},     // refresh 1: taken at 0, before anything
        {2, 2, {1000, true, false}},   // taken at 10 and 20 ms
        {4, 1, {1000, false, false}},  // taken at 30 ms
        {5, 1, {1000, false, true}},   // taken at 40 ms
        {6, 1, {2003, false, false}},  // repainted at 45 ms: the mark is gone
    };
    const std::vector<sim::ShownRun>& log = sim::ScreenLog();
    ASSERT_GE(log.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].firstRefresh, expected[i].firstRefresh);
        EXPECT_EQ(log[i].content, expected[i].content);
        if (i + 1 < expected.size()) {
            EXPECT_EQ(log[i].refreshes, expected[i].refreshes);
        }
    }
}

TEST(SimDisplay, HiddenOrDestroyedImageAreaShowsNoPicture) {
    sim::Display().refreshMilliHz = 100000;
    ImageArea area;
    area.show(1002);
    sim::AdvanceClockToMicros(15000);
    ShowWindow(area.window, SW_HIDE);
    sim::AdvanceClockToMicros(45000);
    const std::vector<sim::ShownRun>& log = sim::ScreenLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].content.imageId, 1002);
    EXPECT_EQ(log[1].refreshes, 1u);  // taken at 10 ms only
    EXPECT_EQ(log[2].content.imageId, 0);
}

TEST(SimDisplay, RefreshClockKeepsFractionalRatesExact) {
    struct Case {
        uint32_t milliHz;
        uint64_t index;
        uint64_t micros;
        int reportedHz;
    };
    const std::vector<Case> cases = {
        {60000, 3, 50000, 60},         {59940, 1, 16683, 59},       {59940, 1000, 16683350, 59},
        {99980, 10000, 100020004, 99}, {144000, 144, 1000000, 144}, {75000, 1, 13333, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milliHz);
        sim::Display().refreshMilliHz = c.milliHz;
        EXPECT_EQ(sim::VblankMicros(c.index), c.micros);
        EXPECT_EQ(sim::VblankIndexAfter(c.micros - 1), c.index);
        EXPECT_EQ(sim::VblankIndexAfter(c.micros), c.index + 1);
        EXPECT_EQ(sim::ReportedRefreshHz(), c.reportedHz);
        EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), VREFRESH), c.reportedHz);
    }
}

TEST(SimDisplay, TimingCallsTellTheModeTheCounterAndTheCompositorsClock) {
    sim::Display().refreshMilliHz = 99980;
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmDisplayFrequency, 99u);
    EXPECT_EQ(mode.dmPelsWidth, 1280u);
    mode.dmSize = 0;
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));

    sim::AdvanceClockToMicros(25000);
    LARGE_INTEGER frequency;
    LARGE_INTEGER before;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    EXPECT_EQ(frequency.QuadPart, 10000000);

    DWM_TIMING_INFO info = {};
    info.cbSize = sizeof info;
    ASSERT_EQ(DwmGetCompositionTimingInfo(nullptr, &info), S_OK);
    EXPECT_EQ(info.rateRefresh.uiNumerator, 99980u);
    EXPECT_EQ(info.rateRefresh.uiDenominator, 1000u);
    EXPECT_EQ(info.qpcRefreshPeriod, 100020u);
    EXPECT_EQ(info.cRefresh, 2u);  // the last vertical blank: 20.004 ms
    EXPECT_EQ(static_cast<int64_t>(info.qpcVBlank), before.QuadPart - (25000 - 20004) * 10);
    info.cbSize = 4;
    EXPECT_EQ(DwmGetCompositionTimingInfo(nullptr, &info), E_INVALIDARG);

    // DwmFlush waits for the next composition, unless told not to (Wine).
    ASSERT_EQ(DwmFlush(), S_OK);
    EXPECT_EQ(sim::NowMicros(), 30006u);
    sim::Display().dwmFlushWaits = false;
    DwmFlush();
    EXPECT_EQ(sim::NowMicros(), 30006u);
}

TEST(SimDisplay, KernelCallsWaitForTheVerticalBlankAndTellTheScanLine) {
    sim::Display().refreshMilliHz = 100000;
    D3DKMT_OPENADAPTERFROMHDC open = {};
    open.hDc = nullptr;
    EXPECT_EQ(D3DKMTOpenAdapterFromHdc(&open), STATUS_INVALID_PARAMETER);
    open.hDc = GetDC(nullptr);
    ASSERT_EQ(D3DKMTOpenAdapterFromHdc(&open), STATUS_SUCCESS);

    D3DKMT_WAITFORVERTICALBLANKEVENT wait = {open.hAdapter, 0, open.VidPnSourceId};
    sim::AdvanceClockToMicros(3000);
    ASSERT_EQ(D3DKMTWaitForVerticalBlankEvent(&wait), STATUS_SUCCESS);
    EXPECT_EQ(sim::NowMicros(), 10000u);
    // At the vertical blank itself the wait is for the next one.
    ASSERT_EQ(D3DKMTWaitForVerticalBlankEvent(&wait), STATUS_SUCCESS);
    EXPECT_EQ(sim::NowMicros(), 20000u);

    // 1024 visible lines and 45 of blanking: the blank begins at the vertical
    // blank and the visible lines follow it.
    D3DKMT_GETSCANLINE scan = {open.hAdapter, open.VidPnSourceId, 0, 0};
    ASSERT_EQ(D3DKMTGetScanLine(&scan), STATUS_SUCCESS);
    EXPECT_TRUE(scan.InVerticalBlank);
    EXPECT_EQ(scan.ScanLine, 1024u);
    sim::AdvanceClockToMicros(25000);
    ASSERT_EQ(D3DKMTGetScanLine(&scan), STATUS_SUCCESS);
    EXPECT_FALSE(scan.InVerticalBlank);
    EXPECT_EQ(scan.ScanLine, (1024u + 1069u / 2) % 1069u);

    D3DKMT_CLOSEADAPTER close = {open.hAdapter};
    EXPECT_EQ(D3DKMTCloseAdapter(&close), STATUS_SUCCESS);
    EXPECT_EQ(D3DKMTWaitForVerticalBlankEvent(&wait), STATUS_INVALID_PARAMETER);
}

// The compositor taking the content a delay after the vertical blank, and a
// composition that misses its deadline: at 100 Hz (vertical blank k at k x
// 10 ms, the first take after blank 1) one picture at the start, the next
// painted at `completeMicros`. What the screen shows from refresh 3 to 6.
TEST(SimDisplay, TheCompositorTakesTheContentAfterItsDelayAndALateOneRepeatsTheLastFrame) {
    struct Case {
        const char* name;
        uint64_t delayMicros;
        uint64_t jitterMicros;
        uint64_t deadlineMicros;
        uint64_t completeMicros;
        std::vector<int> shown;  // refreshes 3, 4, 5, 6
        uint64_t missed;         // the compositor's own counts at 80 ms
        uint64_t dropped;
    };
    const std::vector<Case> cases = {
        {"at the blank", 0, 0, UINT64_MAX, 30500, {1002, 1002, 1004, 1004}, 0, 0},
        {"complete inside the delay", 700, 0, UINT64_MAX, 30500, {1002, 1004, 1004, 1004}, 0, 0},
        {"complete after the delay", 700, 0, UINT64_MAX, 30800, {1002, 1002, 1004, 1004}, 0, 0},
        // Every composition 2 ms late for a 1 ms deadline: each shows a
        // refresh late, the picture taken after blank 3 from refresh 5.
        {"every composition late", 2000, 0, 1000, 30500, {1002, 1002, 1004, 1004}, 7, 0},
        // 0 to 2 ms at random against a 1 ms deadline: the seeded draws make
        // the compositions after blanks 1, 3 and 5 late (and two of 6 and 7);
        // refresh 4 repeats refresh 3, and the late takes after blanks 1 and
        // 3 are dropped for the ones in time after them.
        {"some compositions late", 0, 2000, 1000, 30500, {1002, 1002, 1004, 1004}, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                sim::Display().refreshMilliHz = 100000;
                sim::Display().compositionDelayMicros = c.delayMicros;
                sim::Display().compositionJitterMicros = c.jitterMicros;
                sim::Display().compositionSeed = 7;
                sim::Display().compositionDeadlineMicros = c.deadlineMicros;
                ImageArea area;
                area.show(1002);
                sim::AdvanceClockToMicros(c.completeMicros);
                area.show(1004);
                sim::AdvanceClockToMicros(80000);
                std::vector<int> shown;
                for (uint64_t r = 3; r <= 6; ++r) {
                    for (const sim::ShownRun& run : sim::ScreenLog()) {
                        if (r >= run.firstRefresh && r < run.firstRefresh + run.refreshes) {
                            shown.push_back(run.content.imageId);
                        }
                    }
                }
                DWM_TIMING_INFO info = {};
                info.cbSize = sizeof info;
                DwmGetCompositionTimingInfo(nullptr, &info);
                if (shown != c.shown || info.cFramesMissed != c.missed ||
                    info.cFramesDropped != c.dropped) {
                    for (uint64_t k = 0; k < 6; ++k) {
                        fprintf(stderr, "delay after blank %llu: %llu us\n",
                                static_cast<unsigned long long>(k),
                                static_cast<unsigned long long>(sim::CompositionDelayMicros(k)));
                    }
                    for (int id : shown) {
                        fprintf(stderr, "shown %d\n", id);
                    }
                    fprintf(stderr, "missed %llu dropped %llu\n",
                            static_cast<unsigned long long>(info.cFramesMissed),
                            static_cast<unsigned long long>(info.cFramesDropped));
                    exit(1);
                }
                exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(SimDisplay, MultimediaEventsFireLateByTheTimersLatency) {
    sim::Timing().timerLatencyMicros = [] { return uint64_t{300}; };
    static uint64_t firedAt = 0;
    timeSetEvent(
        5, 0, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { firedAt = sim::NowMicros(); }, 0,
        TIME_ONESHOT);
    sim::AdvanceClockTo(10);
    EXPECT_EQ(firedAt, 5300u);
}

// ---------------------------------------------------------------------------
// The vertical-blank module on the simulated display.

TEST(VerticalBlank, KernelWaitGivesEachVerticalBlanksTime) {
    sim::Display().refreshMilliHz = 99980;
    ASSERT_EQ(OpenVerticalBlank(), VblankSource::kernelWait);
    sim::AdvanceClockToMicros(12345);
    EXPECT_EQ(WaitForVerticalBlank(), sim::CounterAt(20004));
    EXPECT_EQ(WaitForVerticalBlank(), sim::CounterAt(30006));
    EXPECT_EQ(CounterFrequency(), 10000000);
    EXPECT_EQ(NominalRefreshHz(), 99u);
}

TEST(VerticalBlank, MeasuresTheRefreshOverASecondDespiteLateWakesAndOversleeps) {
    // Wakes 0 to 0.9 ms late, and every 17th wait sleeps through a vertical
    // blank (the thread was not run in time).
    struct Case {
        uint32_t milliHz;
    };
    for (const Case c : std::vector<Case>{{60000}, {59940}, {100000}, {99980}, {144000}}) {
        SCOPED_TRACE(c.milliHz);
        EXPECT_EXIT(
            {
                sim::Display().refreshMilliHz = c.milliHz;
                static uint32_t waits = 0;
                sim::Timing().vblankWakeMicros = [] {
                    ++waits;
                    const uint64_t period = sim::VblankMicros(1);
                    return (waits * 37 % 10) * uint64_t{100} + (waits % 17 == 0 ? period : 0);
                };
                const uint64_t start = sim::NowMicros();
                const RefreshMeasurement m = MeasureRefresh(1000);
                const bool spanned = sim::NowMicros() - start >= 1000000;
                // The wakes' lateness (at most 0.9 ms) over at least a second.
                const bool close = m.refreshMilliHz + 1000 * c.milliHz / 1000000 >= c.milliHz &&
                                   m.refreshMilliHz <= c.milliHz + 1000 * c.milliHz / 1000000;
                if (!spanned || !close) {
                    fprintf(stderr, "measured %u mHz over %u intervals\n", m.refreshMilliHz,
                            m.intervals);
                    exit(1);
                }
                exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(VerticalBlank, WithoutTheKernelCallsTheCompositorsClockStandsIn) {
    // As under Wine 8: no D3DKMT exports, a fixed 60 Hz.
    sim::Display().kernelVblankCalls = false;
    sim::Display().refreshMilliHz = 60000;
    ASSERT_EQ(OpenVerticalBlank(), VblankSource::compositorClock);
    sim::AdvanceClockToMicros(20000);
    // The clock's vertical blank at 33.333 ms, from the last one and the
    // stated period, to a microsecond.
    EXPECT_NEAR(static_cast<double>(WaitForVerticalBlank()),
                static_cast<double>(sim::CounterAt(33333)), 10);
    EXPECT_GE(sim::NowMicros(), 33332u);
    EXPECT_LT(sim::NowMicros(), 33333u + 10);  // the rest of the last time slice
    const RefreshMeasurement m = MeasureRefresh(1000);
    EXPECT_EQ(m.refreshMilliHz, 60000u);
    EXPECT_GE(m.intervals, 60u);
    EXPECT_EQ(NominalRefreshHz(), 60u);
}

// The adapter is reset while the program runs: the compositor's clock tells
// the vertical blanks meanwhile, the measured clock predicts them where the
// compositor does not answer either, and once the display is back the
// adapter is opened again and its wait tells them.
TEST(VerticalBlank, AFailedKernelWaitFallsBackToTheCompositorThenThePredictionThenTheAdapterAgain) {
    struct Case {
        const char* name;
        bool compositorClock;
        bool displayBack;  // the adapter can be opened again 2.5 s after the reset
        bool predicted;    // the wait after the reset
    };
    const std::vector<Case> cases = {
        {"compositor's clock", true, false, false},
        {"predicted", false, false, true},
        {"adapter again", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                sim::Display().refreshMilliHz = 100000;
                sim::Display().compositionTiming = c.compositorClock;
                // The kernel's wait wakes 10 us after the vertical blank; the
                // compositor's clock and the prediction tell the blank itself.
                sim::Timing().vblankWakeMicros = [] { return uint64_t{10}; };
                bool predicted = true;
                if (OpenVerticalBlank() != VblankSource::kernelWait) {
                    exit(2);
                }
                if (MeasureRefresh(1000).refreshMilliHz != 100000u) {
                    exit(3);
                }
                // The adapter is reset: the wait on its handle fails from now on.
                const uint64_t reset = sim::NowMicros();
                sim::Display().kernelWaitFailsFromMicros = reset;
                if (c.displayBack) {
                    sim::Display().adapterReopensFromMicros = reset + 2500000;
                }
                sim::AdvanceClockToMicros(reset + 25000);
                const uint64_t next = sim::VblankMicros(sim::VblankIndexAfter(sim::NowMicros()));
                if (WaitForVerticalBlank() != 0) {
                    exit(4);  // the wait itself tells nothing
                }
                const int64_t told = WaitForPacedVerticalBlank(predicted);
                if (std::llabs(told - sim::CounterAt(next)) > 150 || predicted != c.predicted) {
                    fprintf(stderr, "told %lld for %lld, predicted %d\n",
                            static_cast<long long>(told),
                            static_cast<long long>(sim::CounterAt(next)), predicted ? 1 : 0);
                    exit(5);
                }
                // Three seconds on, with the display back, the kernel's wait
                // tells the vertical blank again.
                sim::AdvanceClockToMicros(reset + 3000000);
                const uint64_t later = sim::VblankMicros(sim::VblankIndexAfter(sim::NowMicros()));
                const int64_t again = WaitForPacedVerticalBlank(predicted);
                const bool kernelAgain = !predicted && again == sim::CounterAt(later + 10);
                if (kernelAgain != c.displayBack || (!c.displayBack && predicted != c.predicted)) {
                    fprintf(stderr, "after 3 s: told %lld, predicted %d\n",
                            static_cast<long long>(again), predicted ? 1 : 0);
                    exit(6);
                }
                exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST(VerticalBlank, WithoutEitherCallNothingIsPacedByRefreshes) {
    sim::Display().kernelVblankCalls = false;
    sim::Display().compositionTiming = false;
    EXPECT_EQ(OpenVerticalBlank(), VblankSource::none);
    EXPECT_EQ(WaitForVerticalBlank(), 0);
    EXPECT_EQ(MeasureRefresh(1000).refreshMilliHz, 0u);
}

}  // namespace
