// The display's vertical blank, as the frame-locked pacing and the timing
// check see it: wait for the next one and tell its time, measure the refresh
// interval, and the rate the system reports.
//
// The kernel's wait (D3DKMTWaitForVerticalBlankEvent, gdi32) is looked up at
// run time, so that the program starts on a system without it (Wine 8); there
// the compositor's vertical-blank clock (DwmGetCompositionTimingInfo, dwmapi,
// also looked up) stands in, and without either nothing is paced by refreshes.
#pragma once

#include <cstdint>

enum class VblankSource : uint32_t {
    none,             // neither call: no pacing by refreshes
    compositorClock,  // the compositor's clock, waited for by the performance counter
    kernelWait,       // the kernel's vertical-blank wait
};

// Looks up the calls and opens the display's adapter, once, for the
// program's life; the source found.
VblankSource OpenVerticalBlank();

// The performance counter and its counts per second.
int64_t CounterNow();
int64_t CounterFrequency();

// Waits for the next vertical blank and gives its time in counter counts:
// the moment the kernel's wait returned, or the compositor clock's time of
// it. 0 without a source.
int64_t WaitForVerticalBlank();

// For pacing a step: WaitForVerticalBlank. Where the kernel's wait fails
// (once the adapter was stopped or the display reset: a driver update, a
// monitor unplugged) the adapter is opened again (at most once a second) and
// meanwhile the compositor's clock tells the vertical blank; where neither
// answers, the next vertical blank that the measured refresh predicts from
// the last one told, waited for by the counter, with `predicted` set. 0 when
// nothing is known.
int64_t WaitForPacedVerticalBlank(bool& predicted);

// Waits until the performance counter reaches the moment: the timer's sleep
// to within two milliseconds of it, then the rest of each time slice.
void WaitForCounter(int64_t moment);

// The compositor's own count of the frames it missed (a composition too late
// for its refresh) and dropped, since the system started; false where
// DwmGetCompositionTimingInfo does not answer.
struct CompositorFrameCounts {
    uint64_t missed = 0;
    uint64_t dropped = 0;
};
bool ReadCompositorFrameCounts(CompositorFrameCounts& counts);

struct RefreshMeasurement {
    double periodCounts = 0;      // mean refresh interval in counter counts; 0 unknown
    uint32_t refreshMilliHz = 0;  // the same as a rate, in thousandths of a hertz; 0 unknown
    uint32_t intervals = 0;       // refresh intervals the figure spans
};

// Measures the refresh interval over at least minimumMs of vertical blanks.
// A wait that oversleeps a vertical blank still counts the intervals it
// spans. With the compositor's clock: its refresh count over that time, or
// its stated period where the count does not move.
RefreshMeasurement MeasureRefresh(uint32_t minimumMs);

// The refresh interval in counter counts that the waits and their
// predictions use from now on: MeasureRefresh's, unless another measurement
// (the timing check's fitted clock) is handed over. 0 before either.
void UseRefreshPeriod(double periodCounts);
double RefreshPeriodCounts();

// The rate the system reports for the display (EnumDisplaySettingsA), whole
// hertz; 0 when unknown (the system's "hardware default" 0 or 1).
uint32_t NominalRefreshHz();

// The rate the system states, in thousandths of a hertz: the compositor's
// exact ratio where it answers, else the display mode's whole hertz; 0 when
// unknown. Neither waits nor measures.
uint32_t StatedRefreshMilliHz();

// The compositor's clock as the frame log reads it, without waiting: its
// latest vertical blank and its count of refreshes, the moment it took the
// windows' content after that blank, and the period it states.
struct CompositorClockReading {
    int64_t vblank = 0;
    int64_t take = 0;
    uint64_t refreshCount = 0;
    double statedPeriod = 0;
};
// False where the compositor does not answer.
bool ReadCompositorClock(CompositorClockReading& reading);
// The last vertical blank a wait told, in counter counts; 0 before any.
int64_t LastToldVerticalBlank();
