// The display's refresh: how the experiment's durations fit a nominal rate,
// the vertical-blank clock fitted to the times the waits for it returned, and
// the refresh that showed a drawing.
#include <algorithm>
#include <cmath>

#include "timing_figures.h"
#include "trials/frame_schedule.h"

RefreshFit FitToRefresh(uint32_t ms, int hz) {
    if (hz <= 1) {
        return RefreshFit{false, false, 0, 0.0, 0.0};
    }
    const uint64_t scaled = static_cast<uint64_t>(ms) * static_cast<uint64_t>(hz);
    const uint32_t frames = static_cast<uint32_t>(scaled / 1000);
    const bool whole = scaled % 1000 == 0;
    const double period = 1000.0 / hz;
    return RefreshFit{true, whole, frames, frames * period, (whole ? frames : frames + 1) * period};
}

namespace {

// A line y = offset + period * n through the vblanks counted so far (index
// >= 0; excluded ones hold -1), in counts from origin.
bool FitLine(const int64_t* times, const double* index, uint32_t count, int64_t origin,
             double& offset, double& period) {
    double n = 0.0, sumIndex = 0.0, sumTime = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        if (index[i] >= 0.0) {
            n += 1.0;
            sumIndex += index[i];
            sumTime += static_cast<double>(times[i] - origin);
        }
    }
    if (n < 2.0) {
        return false;
    }
    const double meanIndex = sumIndex / n;
    const double meanTime = sumTime / n;
    double spread = 0.0, together = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        if (index[i] >= 0.0) {
            const double di = index[i] - meanIndex;
            spread += di * di;
            together += di * (static_cast<double>(times[i] - origin) - meanTime);
        }
    }
    if (spread <= 0.0 || together <= 0.0) {
        return false;
    }
    period = together / spread;
    offset = meanTime - period * meanIndex;
    return true;
}

}  // namespace

VblankClock FitVblankClock(const int64_t* times, uint32_t count, double* work) {
    VblankClock clock{};
    if (count < 2) {
        return clock;
    }
    // A first period: the median interval, which a missed vblank or a late
    // return does not move.
    uint32_t intervals = 0;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        if (times[i + 1] > times[i]) {
            work[intervals++] = static_cast<double>(times[i + 1] - times[i]);
        }
    }
    if (intervals == 0) {
        return clock;
    }
    std::nth_element(work, work + intervals / 2, work + intervals);
    const double rough = work[intervals / 2];

    // Each vblank's number: within a run of vblanks counted from the one
    // before; across a gap (a block ran meanwhile) from the line fitted so
    // far, which a short first period would miscount by whole refreshes.
    const int64_t origin = times[0];
    double* index = work;
    index[0] = 0.0;
    uint32_t last = 0;
    double offset = 0.0, period = rough;
    for (uint32_t i = 1; i < count; ++i) {
        index[i] = -1.0;
        const double since = static_cast<double>(times[i] - times[last]) / rough;
        if (since < 0.5) {
            continue;  // the same vblank again, or an earlier one
        }
        if (since >= 1.5 && FitLine(times, index, i, origin, offset, period)) {
            index[i] = std::round((static_cast<double>(times[i] - origin) - offset) / period);
            if (index[i] <= index[last]) {
                index[i] = -1.0;
                continue;
            }
        } else {
            index[i] = index[last] + std::round(since);
        }
        last = i;
    }
    if (!FitLine(times, index, count, origin, offset, period)) {
        return clock;
    }
    // A wait that returned late lies off the line: fit again without it.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (index[i] >= 0.0) {
            const double off = static_cast<double>(times[i] - origin) - offset - period * index[i];
            if (std::fabs(off) > period / 4) {
                index[i] = -1.0;
            } else {
                ++kept;
            }
        }
    }
    if (!FitLine(times, index, count, origin, offset, period)) {
        return clock;
    }
    // A wait returns at its vblank or after it, never before: the vblanks lie
    // on the line through the earliest returns, not through their mean.
    double earliest = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        if (index[i] >= 0.0) {
            earliest = std::min(
                earliest, static_cast<double>(times[i] - origin) - offset - period * index[i]);
        }
    }
    offset += earliest;
    clock.known = true;
    clock.origin = origin;
    clock.offset = offset;
    clock.period = period;
    clock.vblanks = kept;
    clock.span = times[count - 1] - times[0];
    return clock;
}

double RefreshRateOf(const VblankClock& clock, int64_t frequency) {
    return clock.known && clock.period > 0.0 ? static_cast<double>(frequency) / clock.period : 0.0;
}

int64_t RefreshShowing(int64_t drawn, const VblankClock& clock) {
    // A drawing this near before a vblank (5 us at 100 Hz), within what the
    // clock can place, counts as too late for it: a step drawn as a wait
    // returns comes a moment after its vblank, which the clock, fitted to the
    // earliest returns, may place a few microseconds late.
    const double margin = clock.period / 2000;
    // Vblank k is the first after the drawing: the one at floor(x) + 1, also
    // when the drawing ends exactly at vblank floor(x), which takes it no more.
    const double x =
        (static_cast<double>(drawn - clock.origin) + margin - clock.offset) / clock.period;
    const int64_t taken = static_cast<int64_t>(std::floor(x)) + 1;
    return taken + 1;
}

int64_t StepShownFrom(const StepTrace& step) {
    if (FrameStepAt(step.step, 0).action == FrameAction::fixationOff && step.paintBegan != 0) {
        return std::min(step.drawn, step.paintBegan);
    }
    return std::max(step.drawn, step.painted);
}

uint32_t WholeRefreshes(uint32_t ms, double hz) {
    // The frame-locked program's rule, so that the check and the program agree
    // on which rates fit.
    const auto milliHz = static_cast<uint32_t>(std::lround(std::max(hz, 0.0) * 1000.0));
    return NominalRefreshes(ms, milliHz);
}

bool RateFitsSchedule(double hz) {
    for (uint32_t ms : kDisplayedDurations) {
        if (WholeRefreshes(ms, hz) == 0) {
            return false;
        }
    }
    return true;
}
