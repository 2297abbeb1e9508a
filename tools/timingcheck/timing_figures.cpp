#include "timing_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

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

StepRow* RowFor(TimingFigures& figures, StepKind kind, uint32_t nominal) {
    for (uint32_t r = 0; r < figures.rowCount; ++r) {
        if (figures.rows[r].kind == kind && figures.rows[r].nominal == nominal) {
            return &figures.rows[r];
        }
    }
    if (figures.rowCount == kMaxRows) {
        return nullptr;
    }
    StepRow& row = figures.rows[figures.rowCount++];
    row = StepRow{kind, nominal, {}, 0.0};
    return &row;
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
            RowFor(figures, KindOfStep(records[i].step), records[i].delay);
        }
    }
    std::sort(figures.rows, figures.rows + figures.rowCount,
              [](const StepRow& a, const StepRow& b) {
                  return a.kind != b.kind ? a.kind < b.kind : a.nominal < b.nominal;
              });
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

}  // namespace

size_t FormatReport(const CheckFacts& facts, const TimingFigures& figures, char* text,
                    size_t room) {
    Writer w{text, room, 0};
    if (room != 0) {
        text[0] = '\0';
    }
    if (facts.version != nullptr) {
        Put(w, "maskface timing check %s\r\n\r\n", facts.version);
    } else {
        Put(w, "maskface timing check\r\n\r\n");
    }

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
    Put(w, "Mean lateness: stream %+.2f ms\r\n\r\n", figures.streamMeanError);

    Put(w, "Where a step's time goes (ms):\r\n");
    PutSpread(w, "Timer after due time", figures.latency.timer, "");
    PutSpread(w, "Message to drawing", figures.latency.message, "");
    PutSpread(w, "Drawing", figures.latency.drawing, "");
    PutSpread(w, "Onset to prompt drawn", figures.onsetToDrawn, "");
    Put(w,
        "\r\nOK: p99 within 1 ms for a step, 2 ms for the stream; a refresh on which\r\n"
        "every duration is a whole number of frames; a 1 ms timer; pictures that the\r\n"
        "system does not stretch.\r\n");
    return w.length;
}

size_t FormatSummary(const CheckFacts& facts, const TimingFigures& figures, const char* reportPath,
                     char* text, size_t room) {
    Writer w{text, room, 0};
    if (room != 0) {
        text[0] = '\0';
    }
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
    Put(w, "A step is OK within 1 ms,\r\nthe stream within 2 ms.\r\n\r\n");
    if (reportPath != nullptr) {
        Put(w, "All figures are in\r\n%s\r\n", reportPath);
    } else {
        Put(w, "The report file could not be written\r\nbeside the program.\r\n");
    }
    return w.length;
}
