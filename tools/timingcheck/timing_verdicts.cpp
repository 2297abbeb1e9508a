// The verdict on each figure of a timing check, on the whole check, and the
// program's exit status from it.
#include "timing_figures.h"

// Turns a check's figures into OK or check by fixed bounds, then into one verdict for the run and
// an exit status. CheckVerdict combines the single-figure functions with the display's
// measurements, and CheckStatus takes its result. A spread without samples gives check, however
// small its p99.
const char* VerdictText(Verdict verdict) {
    return verdict == Verdict::ok ? "OK" : "check";
}

Verdict StepVerdict(const Spread& error) {
    return error.count != 0 && error.p99 <= 1.0 ? Verdict::ok : Verdict::check;
}

Verdict StreamVerdict(const Spread& error) {
    return error.count != 0 && error.p99 <= 2.0 ? Verdict::ok : Verdict::check;
}

// A minimum of 0 counts as no reading, so 1 ms is the one value that passes.
Verdict TimerVerdict(uint32_t periodMin) {
    return periodMin != 0 && periodMin <= 1 ? Verdict::ok : Verdict::check;
}

Verdict RefreshVerdict(int hz) {
    for (uint32_t ms : kDisplayedDurations) {
        if (!FitToRefresh(ms, hz).whole) {
            return Verdict::check;
        }
    }
    return Verdict::ok;
}

Verdict ScalingVerdict(bool dpiAware) {
    return dpiAware ? Verdict::ok : Verdict::check;
}

Verdict ShownVerdict(const ShownFigures& figures) {
    return figures.frames != 0 && figures.offFrames == 0 ? Verdict::ok : Verdict::check;
}

namespace {

// Every face and mask row shown for its nominal refreshes, and some traced.
bool ShownExact(const ShownFigures& f) {
    return f.frames > 0 && f.offFrames == 0;
}

}  // namespace

Verdict CheckVerdict(const CheckFacts& facts, const TimingFigures& figures) {
    bool ok = facts.refreshHz > 1 && RefreshVerdict(facts.refreshHz) == Verdict::ok &&
              TimerVerdict(facts.periodMin) == Verdict::ok &&
              ScalingVerdict(facts.dpiAware) == Verdict::ok &&
              StreamVerdict(figures.stream) == Verdict::ok && figures.trials > 0;
    for (uint32_t r = 0; r < figures.rowCount; ++r) {
        ok = ok && StepVerdict(figures.rows[r].error) == Verdict::ok;
    }
    const DisplayTiming* d = facts.display;
    if (d != nullptr) {
        // The refresh-paced frames must all be exact, while the timer-paced figures need only
        // exist: their off frames do not change this verdict. The null tests must stay ahead of
        // the dereference.
        ok = ok && d->source == VblankSource::kernelWait &&
             RateFitsSchedule(RefreshRateOf(d->clock, d->frequency)) && d->timerPaced != nullptr &&
             d->refreshPaced != nullptr && ShownExact(*d->refreshPaced) && d->missedRefreshes == 0;
    }
    return ok ? Verdict::ok : Verdict::check;
}

int CheckStatus(Verdict verdict, bool reportWritten) {
    // A missing report outranks the verdict, so even an OK run then returns kCheckNoReport.
    if (!reportWritten) {
        return kCheckNoReport;
    }
    return verdict == Verdict::ok ? kCheckOk : kCheckFigures;
}
