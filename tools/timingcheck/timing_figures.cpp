// The trace of a run of trials summarised: the kind of each step, the spread
// of its errors against the schedule, and how many refreshes the display
// showed each step for.
#include "timing_figures.h"

#include <algorithm>
#include <cmath>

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

bool IsFaceOrMask(StepKind kind) {
    return kind == StepKind::face || kind == StepKind::mask || kind == StepKind::lastMask;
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
