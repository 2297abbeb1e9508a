#include "timing_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "trials/frame_schedule.h"

namespace {

constexpr uint32_t kPromptStep = 23;
constexpr double kStreamMs = 1600.0;

double Ms(int64_t counts, int64_t frequency) {
    return static_cast<double>(counts) * 1000.0 / static_cast<double>(frequency);
}

// Nearest rank: the smallest value with at least p percent of them at or below.
double Percentile(const double* sorted, uint32_t count, uint32_t percent) {
    const uint32_t rank = (percent * count + 99) / 100;
    return sorted[rank == 0 ? 0 : rank - 1];
}

// Step c and the step after it, recorded one after the other in one trial.
bool Follows(const StepTrace& step, const StepTrace& next) {
    return next.block == step.block && next.trial == step.trial && next.step == step.step + 1;
}

// The values of one figure over all steps that have a successor, gathered
// into work; those for which keep() is false are left out.
template <typename Keep, typename Value>
uint32_t Gather(const StepTrace* records, uint32_t count, double* work, Keep keep, Value value) {
    uint32_t n = 0;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        if (records[i].delay != 0 && Follows(records[i], records[i + 1]) && keep(records[i])) {
            work[n++] = value(records[i], records[i + 1]);
        }
    }
    return n;
}

// The row of a kind and nominal duration, added if new; null when the table
// is full.
template <typename Row, size_t room>
Row* RowFor(Row (&rows)[room], uint32_t& rowCount, StepKind kind, uint32_t nominal) {
    for (uint32_t r = 0; r < rowCount; ++r) {
        if (rows[r].kind == kind && rows[r].nominal == nominal) {
            return &rows[r];
        }
    }
    if (rowCount == room) {
        return nullptr;
    }
    Row& row = rows[rowCount++];
    row = Row{};
    row.kind = kind;
    row.nominal = nominal;
    return &row;
}

// The schedule's order: by kind, then by duration.
template <typename Row>
void SortRows(Row* rows, uint32_t rowCount) {
    std::sort(rows, rows + rowCount, [](const Row& a, const Row& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.nominal < b.nominal;
    });
}

double Mean(const double* values, uint32_t count) {
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += values[i];
    }
    return count == 0 ? 0.0 : sum / count;
}

}  // namespace

StepKind KindOfStep(uint32_t step) {
    if (step == 0) {
        return StepKind::cross;
    }
    if (step == 1) {
        return StepKind::blank;
    }
    if (step < 22) {
        return step % 2 == 0 ? StepKind::mask : StepKind::face;
    }
    return step == 22 ? StepKind::lastMask : StepKind::prompt;
}

const char* StepKindName(StepKind kind) {
    switch (kind) {
        case StepKind::cross:
            return "Cross";
        case StepKind::blank:
            return "Blank";
        case StepKind::mask:
            return "Mask";
        case StepKind::face:
            return "Face";
        case StepKind::lastMask:
            return "Last mask";
        case StepKind::prompt:
            return "Prompt";
    }
    return "?";
}

Spread SpreadOf(double* values, uint32_t count) {
    if (count == 0) {
        return Spread{};
    }
    for (uint32_t i = 0; i < count; ++i) {
        values[i] = std::fabs(values[i]);
    }
    std::sort(values, values + count);
    return Spread{count, Percentile(values, count, 50), Percentile(values, count, 95),
                  Percentile(values, count, 99), values[count - 1]};
}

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

const char* VerdictText(Verdict verdict) {
    return verdict == Verdict::ok ? "OK" : "check";
}

Verdict StepVerdict(const Spread& error) {
    return error.count != 0 && error.p99 <= 1.0 ? Verdict::ok : Verdict::check;
}

Verdict StreamVerdict(const Spread& error) {
    return error.count != 0 && error.p99 <= 2.0 ? Verdict::ok : Verdict::check;
}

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

void SummariseTrace(const StepTrace* records, uint32_t count, int64_t frequency, double* work,
                    TimingFigures& figures) {
    figures = TimingFigures{};
    const auto error = [frequency](const StepTrace& s, const StepTrace& next) {
        return Ms(next.drawn - s.drawn, frequency) - s.delay;
    };

    // The rows, in the order of the schedule's kinds, then by duration.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        if (records[i].delay != 0 && Follows(records[i], records[i + 1])) {
            RowFor(figures.rows, figures.rowCount, KindOfStep(records[i].step), records[i].delay);
        }
    }
    SortRows(figures.rows, figures.rowCount);
    for (uint32_t r = 0; r < figures.rowCount; ++r) {
        StepRow& row = figures.rows[r];
        const auto same = [&row](const StepTrace& s) {
            return KindOfStep(s.step) == row.kind && s.delay == row.nominal;
        };
        const uint32_t n = Gather(records, count, work, same, error);
        row.meanError = Mean(work, n);
        row.error = SpreadOf(work, n);
    }

    // The whole stream of each trial traced from its "+" to its prompt.
    uint32_t n = 0;
    for (uint32_t i = 0; i + kPromptStep < count; ++i) {
        const StepTrace& cross = records[i];
        const StepTrace& prompt = records[i + kPromptStep];
        if (cross.step == 0 && prompt.step == kPromptStep && prompt.block == cross.block &&
            prompt.trial == cross.trial) {
            work[n++] = Ms(prompt.drawn - cross.drawn, frequency) - kStreamMs;
        }
    }
    figures.trials = n;
    figures.streamMeanError = Mean(work, n);
    figures.stream = SpreadOf(work, n);

    const auto any = [](const StepTrace&) { return true; };
    // A step without its arming time has no due time to measure the timer against.
    const auto armed = [](const StepTrace& s) { return s.armed != 0; };
    n = Gather(records, count, work, armed, [frequency](const StepTrace& s, const StepTrace& next) {
        return Ms(next.fired - s.armed, frequency) - s.delay;
    });
    figures.latency.timer = SpreadOf(work, n);
    n = Gather(records, count, work, any, [frequency](const StepTrace&, const StepTrace& next) {
        return Ms(next.started - next.fired, frequency);
    });
    figures.latency.message = SpreadOf(work, n);
    n = Gather(records, count, work, any, [frequency](const StepTrace&, const StepTrace& next) {
        return Ms(next.drawn - next.started, frequency);
    });
    figures.latency.drawing = SpreadOf(work, n);

    n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (records[i].step == kPromptStep) {
            work[n++] = Ms(records[i].drawn - records[i].onsetAt, frequency);
        }
    }
    figures.onsetToDrawn = SpreadOf(work, n);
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

namespace {

bool IsFaceOrMask(StepKind kind) {
    return kind == StepKind::face || kind == StepKind::mask || kind == StepKind::lastMask;
}

}  // namespace

void SummariseShown(const StepTrace* records, uint32_t count, const VblankClock& clock,
                    int64_t frequency, ShownFigures& figures) {
    figures = ShownFigures{};
    figures.rateHz = RefreshRateOf(clock, frequency);
    if (!clock.known) {
        return;
    }
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const StepTrace& step = records[i];
        if (step.delay == 0 || !Follows(step, records[i + 1])) {
            continue;
        }
        const StepKind kind = KindOfStep(step.step);
        ShownRow* row = RowFor(figures.rows, figures.rowCount, kind, step.delay);
        if (row == nullptr) {
            continue;
        }
        row->nominalRefreshes = WholeRefreshes(step.delay, figures.rateHz);
        const int64_t shown = RefreshShowing(StepShownFrom(records[i + 1]), clock) -
                              RefreshShowing(StepShownFrom(step), clock);
        const uint32_t bin = static_cast<uint32_t>(
            std::clamp<int64_t>(shown, 0, static_cast<int64_t>(kCountedRefreshes) - 1));
        ++row->byRefreshes[bin];
        ++row->steps;
        if (IsFaceOrMask(kind)) {
            ++figures.frames;
            if (row->nominalRefreshes == 0 || shown != row->nominalRefreshes) {
                ++figures.offFrames;
            }
        }
    }
    SortRows(figures.rows, figures.rowCount);
}

Verdict ShownVerdict(const ShownFigures& figures) {
    return figures.frames != 0 && figures.offFrames == 0 ? Verdict::ok : Verdict::check;
}

namespace {

struct Writer {
    char* text;
    size_t room;
    size_t length;
};

void Put(Writer& w, const char* format, ...) {
    if (w.length + 1 >= w.room) {
        return;
    }
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(w.text + w.length, w.room - w.length, format, args);
    va_end(args);
    if (n > 0) {
        w.length = std::min(w.room - 1, w.length + static_cast<size_t>(n));
    }
}

void PutSpread(Writer& w, const char* label, const Spread& s, const char* verdict) {
    Put(w, "%-22s %6u %8.2f %8.2f %8.2f %8.2f  %s\r\n", label, s.count, s.median, s.p95, s.p99,
        s.max, verdict);
}

// "120 dpi (125 %)", or both axes when they differ; the percentage is the
// scaling that Windows' display settings show.
void PutDpi(Writer& w, const CheckFacts& facts) {
    if (facts.dpiX == facts.dpiY) {
        Put(w, "%d dpi (%d %%)", facts.dpiX, (facts.dpiX * 100 + 48) / 96);
    } else {
        Put(w, "%d x %d dpi", facts.dpiX, facts.dpiY);
    }
}

// "Measured refresh: ..." from the display's vertical-blank clock, or why
// there is none.
void PutMeasuredRefresh(Writer& w, const DisplayTiming& d) {
    const double hz = RefreshRateOf(d.clock, d.frequency);
    switch (d.source) {
        case VblankSource::kernelWait:
            // OK where every duration is a whole number of its refreshes.
            Put(w,
                "Measured refresh: %.2f Hz (one frame %.3f ms), from %u vertical blanks over %.2f "
                "s  %s\r\n",
                hz, 1000.0 / hz, d.clock.vblanks, static_cast<double>(d.clock.span) / d.frequency,
                VerdictText(RateFitsSchedule(hz) ? Verdict::ok : Verdict::check));
            break;
        case VblankSource::compositorClock:
            Put(w,
                "Measured refresh: %.2f Hz (one frame %.3f ms) from the compositor's clock  "
                "check\r\n"
                "  this system has no wait for a vertical blank: the refreshes below are the\r\n"
                "  clock's, which may not be the display's own\r\n",
                hz, 1000.0 / hz);
            break;
        case VblankSource::none:
            Put(w,
                "Measured refresh: none. This system has no wait for a vertical blank and no\r\n"
                "  compositor's clock (as under Wine): the check cannot tell which refresh\r\n"
                "  showed a step, and the rate above is the system's nominal one  check\r\n");
            break;
    }
}

// "Face 40 ms (4 refreshes): 4 refreshes 88.9 %, 5 refreshes 11.1 %  check"
void PutShownRow(Writer& w, const ShownRow& row, double hz) {
    Put(w, "  %s %u ms ", StepKindName(row.kind), row.nominal);
    if (row.nominalRefreshes != 0) {
        Put(w, "(%u refreshes):", row.nominalRefreshes);
    } else {
        Put(w, "(%.2f refreshes):", row.nominal * hz / 1000.0);
    }
    const char* separator = " ";
    for (uint32_t n = 0; n < kCountedRefreshes; ++n) {
        if (row.byRefreshes[n] != 0) {
            Put(w, "%s%u%s %.1f %%", separator, n,
                n + 1 == kCountedRefreshes ? " refreshes or more"
                : n == 1                   ? " refresh"
                                           : " refreshes",
                100.0 * row.byRefreshes[n] / row.steps);
            separator = ", ";
        }
    }
    if (IsFaceOrMask(row.kind)) {
        const bool nominal =
            row.nominalRefreshes != 0 && row.byRefreshes[row.nominalRefreshes] == row.steps;
        Put(w, "  %s", VerdictText(nominal ? Verdict::ok : Verdict::check));
    }
    Put(w, "\r\n");
}

void PutShownFigures(Writer& w, const ShownFigures& f) {
    for (uint32_t r = 0; r < f.rowCount; ++r) {
        PutShownRow(w, f.rows[r], f.rateHz);
    }
    if (f.frames == 0) {
        Put(w, "  No face or mask frame was traced  check\r\n");
    } else if (f.offFrames == 0) {
        Put(w, "  Every one of %u face and mask frames for its nominal refreshes  OK\r\n",
            f.frames);
    } else {
        Put(w, "  %u of %u face and mask frames not for their nominal refreshes  check\r\n",
            f.offFrames, f.frames);
    }
}

// What the display showed: the steps of the trials paced by the timer, then
// those paced by refreshes where they ran.
void PutShownSection(Writer& w, const DisplayTiming& d) {
    if (d.source == VblankSource::none || d.timerPaced == nullptr) {
        return;
    }
    Put(w,
        "\r\nShown on the display, in refreshes from the first refresh showing a step's\r\n"
        "drawing to the first showing the next step's:\r\n");
    PutShownFigures(w, *d.timerPaced);
    const double hz = RefreshRateOf(d.clock, d.frequency);
    if (d.refreshPaced == nullptr) {
        if (!RateFitsSchedule(hz)) {
            Put(w,
                "Trials paced by refreshes: none; at %.2f Hz not every duration is a whole\r\n"
                "  number of refreshes (50, 100, 150 or 200 Hz are)\r\n",
                hz);
        }
        return;
    }
    Put(w, "\r\nTrials paced by refreshes: %u; missed refreshes %u  %s\r\n", d.refreshPacedTrials,
        d.missedRefreshes, VerdictText(d.missedRefreshes == 0 ? Verdict::ok : Verdict::check));
    PutShownFigures(w, *d.refreshPaced);
}

// The face and mask rows of what the display showed, one short line each.
void PutShownSummary(Writer& w, const DisplayTiming& d) {
    const auto rows = [&w](const char* title, const ShownFigures& f) {
        Put(w, "%s\r\n", title);
        for (uint32_t r = 0; r < f.rowCount; ++r) {
            const ShownRow& row = f.rows[r];
            if (!IsFaceOrMask(row.kind)) {
                continue;
            }
            if (row.nominalRefreshes == 0) {
                Put(w, "  %s %u ms: no whole number  check\r\n", StepKindName(row.kind),
                    row.nominal);
                continue;
            }
            const uint32_t nominal = row.byRefreshes[row.nominalRefreshes];
            Put(w, "  %s %u ms (%u): %.1f %%  %s\r\n", StepKindName(row.kind), row.nominal,
                row.nominalRefreshes, 100.0 * nominal / row.steps,
                VerdictText(nominal == row.steps ? Verdict::ok : Verdict::check));
        }
    };
    if (d.source == VblankSource::none || d.timerPaced == nullptr) {
        return;
    }
    rows("Shown for the nominal refreshes (n):", *d.timerPaced);
    if (d.refreshPaced != nullptr) {
        rows("Paced by refreshes:", *d.refreshPaced);
        Put(w, "  %u trials, %u missed refreshes  %s\r\n", d.refreshPacedTrials, d.missedRefreshes,
            VerdictText(d.missedRefreshes == 0 ? Verdict::ok : Verdict::check));
    }
    Put(w, "\r\n");
}

}  // namespace

size_t FormatReport(const CheckFacts& facts, const TimingFigures& figures, char* text,
                    size_t room) {
    Writer w{text, room, 0};
    if (room != 0) {
        text[0] = '\0';
    }
    if (facts.version != nullptr) {
        Put(w, "maskface timing check %s\r\n", facts.version);
    } else {
        Put(w, "maskface timing check\r\n");
    }
    Put(w, "Run: %s on PC %s\r\n", facts.when != nullptr ? facts.when : "(time not known)",
        facts.computer != nullptr && facts.computer[0] != '\0' ? facts.computer
                                                               : "(name not known)");
    Put(w, "Display: ");
    if (facts.width > 0 && facts.height > 0) {
        Put(w, "%d x %d pixels", facts.width, facts.height);
    } else {
        Put(w, "size not known");
    }
    if (facts.adapter != nullptr && facts.adapter[0] != '\0') {
        Put(w, ", %s", facts.adapter);
    }
    Put(w, "\r\n");
    if (facts.photodiode && facts.photodiodeFlipsWithCodes) {
        Put(w,
            "Photodiode patch: a square in the top-left corner that turns from black to\r\n"
            "  white or back with every step that sends an event code\r\n");
    } else if (facts.photodiode) {
        Put(w,
            "Photodiode patch: a white square in the top-left corner with every face frame,\r\n"
            "  black with every other step\r\n");
    }
    Put(w, "Verdict: %s\r\n\r\n",
        CheckVerdict(facts, figures) == Verdict::ok
            ? "OK (the display, the timer and the trials paced by refreshes are within\r\n"
              "  every bound below)"
            : "check (a figure of the display, the timer or the trials paced by refreshes\r\n"
              "  below is marked \"check\")");

    const bool known = facts.refreshHz > 1;
    if (known) {
        Put(w, "Display refresh: %d Hz (one frame %.2f ms)  %s\r\n", facts.refreshHz,
            1000.0 / facts.refreshHz, VerdictText(RefreshVerdict(facts.refreshHz)));
    } else {
        Put(w, "Display refresh: unknown  check\r\n");
    }
    for (uint32_t ms : kDisplayedDurations) {
        const RefreshFit fit = FitToRefresh(ms, facts.refreshHz);
        if (!fit.known) {
            Put(w, "  %3u ms: unknown\r\n", ms);
        } else if (fit.whole) {
            Put(w, "  %3u ms: %u frames, exact\r\n", ms, fit.frames);
        } else {
            Put(w, "  %3u ms: not a whole number of frames; shown as %.0f or %.0f ms\r\n", ms,
                fit.shorterMs, fit.longerMs);
        }
    }
    if (facts.display != nullptr) {
        PutMeasuredRefresh(w, *facts.display);
    }
    Put(w, "Timer period: minimum %u ms, maximum %u ms  %s\r\n", facts.periodMin, facts.periodMax,
        VerdictText(TimerVerdict(facts.periodMin)));
    Put(w, "Display scaling: ");
    PutDpi(w, facts);
    if (facts.dpiAware) {
        Put(w, "; the 171 x 256 pictures are shown pixel for pixel  %s\r\n\r\n",
            VerdictText(ScalingVerdict(facts.dpiAware)));
    } else {
        Put(w,
            " as told to a program that the system may stretch; the pictures may not be\r\n"
            "  shown pixel for pixel (see the program's compatibility settings)  %s\r\n\r\n",
            VerdictText(ScalingVerdict(facts.dpiAware)));
    }

    Put(w, "Trials: %u. |achieved - nominal| in ms:\r\n", figures.trials);
    Put(w, "%-22s %6s %8s %8s %8s %8s\r\n", "Step", "count", "median", "p95", "p99", "max");
    char label[48];
    for (uint32_t r = 0; r < figures.rowCount; ++r) {
        const StepRow& row = figures.rows[r];
        std::snprintf(label, sizeof label, "%s %u ms", StepKindName(row.kind), row.nominal);
        PutSpread(w, label, row.error, VerdictText(StepVerdict(row.error)));
    }
    PutSpread(w, "Stream 1600 ms", figures.stream, VerdictText(StreamVerdict(figures.stream)));
    Put(w, "Mean lateness: stream %+.2f ms\r\n", figures.streamMeanError);
    if (facts.display != nullptr) {
        PutShownSection(w, *facts.display);
    }
    Put(w, "\r\n");

    Put(w, "Where a step's time goes (ms):\r\n");
    PutSpread(w, "Timer after due time", figures.latency.timer, "");
    PutSpread(w, "Message to drawing", figures.latency.message, "");
    PutSpread(w, "Drawing", figures.latency.drawing, "");
    PutSpread(w, "Onset to prompt drawn", figures.onsetToDrawn, "");
    Put(w,
        "\r\nOK: p99 within 1 ms for a step, 2 ms for the stream; a refresh on which\r\n"
        "every duration is a whole number of frames; a 1 ms timer; pictures that the\r\n"
        "system does not stretch; every face and mask frame shown for its nominal\r\n"
        "number of refreshes, and no refresh missed by the trials paced by refreshes.\r\n");
    return w.length;
}

size_t FormatSummary(const CheckFacts& facts, const TimingFigures& figures, const char* reportPath,
                     char* text, size_t room) {
    Writer w{text, room, 0};
    if (room != 0) {
        text[0] = '\0';
    }
    Put(w, "Verdict: %s\r\n\r\n", VerdictText(CheckVerdict(facts, figures)));
    if (facts.refreshHz > 1) {
        Put(w, "Display refresh: %d Hz  %s\r\n", facts.refreshHz,
            VerdictText(RefreshVerdict(facts.refreshHz)));
    } else {
        Put(w, "Display refresh: unknown  check\r\n");
    }
    for (uint32_t ms : kDisplayedDurations) {
        const RefreshFit fit = FitToRefresh(ms, facts.refreshHz);
        if (fit.known && !fit.whole) {
            Put(w, "  %u ms is shown as %.0f or %.0f ms\r\n", ms, fit.shorterMs, fit.longerMs);
        }
    }
    if (facts.display != nullptr) {
        const DisplayTiming& d = *facts.display;
        if (d.source == VblankSource::none) {
            Put(w, "Measured refresh: none (no wait\r\nfor a vertical blank)  check\r\n");
        } else if (d.source == VblankSource::compositorClock) {
            Put(w, "Measured refresh: %.2f Hz\r\n(the compositor's clock)  check\r\n",
                RefreshRateOf(d.clock, d.frequency));
        } else {
            const double hz = RefreshRateOf(d.clock, d.frequency);
            Put(w, "Measured refresh: %.2f Hz  %s\r\n", hz,
                VerdictText(RateFitsSchedule(hz) ? Verdict::ok : Verdict::check));
        }
    }
    Put(w, "Timer period: %u ms  %s\r\n", facts.periodMin,
        VerdictText(TimerVerdict(facts.periodMin)));
    Put(w, "Display scaling: ");
    PutDpi(w, facts);
    Put(w, "\r\n%s  %s\r\n\r\n",
        facts.dpiAware ? "Pictures pixel for pixel" : "Pictures may be stretched",
        VerdictText(ScalingVerdict(facts.dpiAware)));

    Put(w, "%u trials; p99 of |achieved - nominal|:\r\n", figures.trials);
    for (uint32_t r = 0; r < figures.rowCount; ++r) {
        const StepRow& row = figures.rows[r];
        Put(w, "  %s %u ms: %.2f ms  %s\r\n", StepKindName(row.kind), row.nominal, row.error.p99,
            VerdictText(StepVerdict(row.error)));
    }
    Put(w, "  Stream 1600 ms: %.2f ms  %s\r\n", figures.stream.p99,
        VerdictText(StreamVerdict(figures.stream)));
    Put(w, "  (the stream is %+.2f ms on average)\r\n\r\n", figures.streamMeanError);
    if (facts.display != nullptr) {
        PutShownSummary(w, *facts.display);
    }
    Put(w, "A step is OK within 1 ms,\r\nthe stream within 2 ms.\r\n\r\n");
    if (reportPath != nullptr) {
        Put(w, "All figures are in\r\n%s\r\n", reportPath);
    } else {
        Put(w, "The report file could not be written\r\nbeside the program.\r\n");
    }
    return w.length;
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
        ok = ok && d->source == VblankSource::kernelWait &&
             RateFitsSchedule(RefreshRateOf(d->clock, d->frequency)) && d->timerPaced != nullptr &&
             d->refreshPaced != nullptr && ShownExact(*d->refreshPaced) && d->missedRefreshes == 0;
    }
    return ok ? Verdict::ok : Verdict::check;
}

int CheckStatus(Verdict verdict, bool reportWritten) {
    if (!reportWritten) {
        return kCheckNoReport;
    }
    return verdict == Verdict::ok ? kCheckOk : kCheckFigures;
}

size_t ReportFileName(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                      uint32_t second, uint32_t attempt, char* name, size_t room) {
    char suffix[16] = "";
    if (attempt > 1) {
        std::snprintf(suffix, sizeof suffix, "-%u", static_cast<unsigned>(attempt));
    }
    const int length =
        std::snprintf(name, room, "maskface-timingcheck-%04u-%02u-%02u-%02u%02u%02u%s.txt",
                      static_cast<unsigned>(year), static_cast<unsigned>(month),
                      static_cast<unsigned>(day), static_cast<unsigned>(hour),
                      static_cast<unsigned>(minute), static_cast<unsigned>(second), suffix);
    return length > 0 && static_cast<size_t>(length) < room ? static_cast<size_t>(length) : 0;
}
