// The frame-locked pacing's refresh clock, fitted to the times the vertical-
// blank waits told: vertical blank n of the clock falls at
// origin + intercept + slope x n + lowest, in performance-counter counts.
//
// A wait wakes at or after its vertical blank, late by a varying amount, and
// now and then much later (the thread was not run in time). So the clock is a
// least-squares line through the wakes, which averages their lateness away
// from the interval, moved down onto the earliest of the recent wakes, which
// lie nearest to the blanks themselves. Until the wakes span enough refreshes
// for the line's slope to beat the measured interval, the measured interval
// is the slope. Plain values, so that it is tested directly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

struct RefreshClock {
    int64_t origin = 0;   // the first wake's time; 0 before the first
    double measured = 0;  // the measured refresh interval
    // The line through the wakes (refresh index, time since origin), kept as
    // running means and co-moments so that hours of wakes lose no precision.
    uint32_t points = 0;
    double meanIndex = 0;
    double meanTime = 0;
    double indexSpread = 0;  // sum of (n - mean n)^2
    double coSpread = 0;     // sum of (n - mean n)(t - mean t)
    int64_t lastIndex = 0;
    // How far the recent wakes lay above the line; the lowest moves it down.
    static constexpr uint32_t kRecent = 64;
    double above[kRecent] = {};
    uint32_t aboveCount = 0;
};

// The wakes must number and span this many before the line's slope replaces
// the measured interval: by then its error lies below the measurement's over
// a second (a few parts in 10^5 of lateness spread over some hundred
// refreshes).
inline constexpr uint32_t kWakesForSlope = 8;
inline constexpr int64_t kRefreshesForSlope = 200;

inline void StartRefreshClock(RefreshClock& clock, double measuredPeriod) {
    clock = RefreshClock{};
    clock.measured = measuredPeriod;
}

inline double ClockSlope(const RefreshClock& c) {
    if (c.points >= kWakesForSlope && c.lastIndex >= kRefreshesForSlope && c.indexSpread > 0) {
        return c.coSpread / c.indexSpread;
    }
    return c.measured;
}

inline double ClockLine(const RefreshClock& c, double index) {
    return c.meanTime + ClockSlope(c) * (index - c.meanIndex);
}

inline double ClockLowest(const RefreshClock& c) {
    double lowest = 0;
    for (uint32_t i = 0; i < c.aboveCount && i < RefreshClock::kRecent; ++i) {
        lowest = i == 0 ? c.above[i] : std::min(lowest, c.above[i]);
    }
    return lowest;
}

// Vertical blank n of the clock.
inline int64_t ClockVblank(const RefreshClock& c, int64_t index) {
    return c.origin + static_cast<int64_t>(
                          std::llround(ClockLine(c, static_cast<double>(index)) + ClockLowest(c)));
}

// The index of the vertical blank a wait's time falls after: a wake within
// the last tenth of a refresh before the clock's next blank is that blank,
// woken a little earlier than the clock has it.
inline int64_t ClockIndexOf(const RefreshClock& c, int64_t told) {
    const double x =
        (static_cast<double>(told - c.origin) - ClockLine(c, 0) - ClockLowest(c)) / ClockSlope(c);
    return static_cast<int64_t>(std::floor(x + 0.1));
}

// A wait told a vertical blank at `told`: the clock's blank it was, after
// the clock took the wake in. A blank that nothing confirmed (predicted from
// the clock itself) and a wake that came late are placed but not taken in.
inline int64_t ClockTakeWake(RefreshClock& c, int64_t told, bool confirmed) {
    if (c.origin == 0) {
        c.origin = told;
    }
    const int64_t index = c.points == 0 ? 0 : ClockIndexOf(c, told);
    const double t = static_cast<double>(told - c.origin);
    const double n = static_cast<double>(index);
    // A wake more than a tenth of a refresh above the clock's blank came
    // late (its thread was not run in time): it would tilt the line.
    const bool late = c.points > 0 && t - ClockLine(c, n) - ClockLowest(c) > ClockSlope(c) / 10;
    if (confirmed && !late) {
        if (c.points > 0) {
            c.above[c.aboveCount++ % RefreshClock::kRecent] = t - ClockLine(c, n);
        }
        ++c.points;
        const double dn = n - c.meanIndex;
        c.meanIndex += dn / c.points;
        c.meanTime += (t - c.meanTime) / c.points;
        c.indexSpread += dn * (n - c.meanIndex);
        c.coSpread += dn * (t - c.meanTime);
        c.lastIndex = std::max(c.lastIndex, index);
    }
    return ClockVblank(c, index);
}
