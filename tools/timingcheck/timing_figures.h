// The figures of a timing check as plain values: the kinds of step of the
// frame schedule, the spread of a set of errors, how the experiment's
// durations fit the display's refresh, and the verdict on each figure. The
// timing check and its tests use these; the benchmark's analysis mirrors them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trials/trace_recorder.h"

enum class StepKind : uint32_t { cross, blank, mask, face, lastMask, prompt };

// Step c of a trial (0 the "+", 23 the prompt).
StepKind KindOfStep(uint32_t step);
const char* StepKindName(StepKind kind);

// Median, 95th and 99th percentile (nearest rank) and maximum of the absolute
// values, in ms. Sorts the values in place.
struct Spread {
    uint32_t count;
    double median;
    double p95;
    double p99;
    double max;
};
Spread SpreadOf(double* values, uint32_t count);

// How a duration of ms milliseconds shows on a display of hz refresh: as a
// whole number of periods, or as the two nearest whole numbers of them. A
// refresh of 0 or 1 is the system's "hardware default": unknown.
struct RefreshFit {
    bool known;
    bool whole;
    uint32_t frames;   // whole periods at or below the duration
    double shorterMs;  // frames periods
    double longerMs;   // frames + 1 periods (equal to shorterMs when whole)
};
RefreshFit FitToRefresh(uint32_t ms, int hz);
inline constexpr uint32_t kDisplayedDurations[] = {20, 40, 60, 80, 100};

enum class Verdict { ok, check };
const char* VerdictText(Verdict verdict);
// A step kind: p99 of |achieved - nominal| within 1 ms.
Verdict StepVerdict(const Spread& error);
// The stream from the "+" to the prompt: p99 of |length - 1600| within 2 ms.
Verdict StreamVerdict(const Spread& error);
// The multimedia timer can run at 1 ms.
Verdict TimerVerdict(uint32_t periodMin);
// Every duration of the experiment is a whole number of refresh periods.
Verdict RefreshVerdict(int hz);
// The pictures are shown pixel for pixel: the system does not stretch the
// program's window, which it does to a program not aware of the dpi.
Verdict ScalingVerdict(bool dpiAware);

// The figures of a run of trials.
inline constexpr uint32_t kMaxRows = 12;
struct StepRow {
    StepKind kind;
    uint32_t nominal;  // ms
    Spread error;      // |achieved - nominal|
    double meanError;  // signed mean of achieved - nominal
};
struct LatencySplit {
    Spread timer;    // event's callback after its due time
    Spread message;  // GUI thread's start after the callback
    Spread drawing;  // end of drawing after the start
};
struct TimingFigures {
    uint32_t trials;
    StepRow rows[kMaxRows];  // by kind and nominal duration, in schedule order
    uint32_t rowCount;
    Spread stream;           // |"+" to prompt - 1600|
    double streamMeanError;  // signed mean
    LatencySplit latency;
    Spread onsetToDrawn;  // onset time taken -> prompt flushed
};

// Summarises the traced steps (in the order recorded). work must have room
// for count values.
void SummariseTrace(const StepTrace* records, uint32_t count, int64_t frequency, double* work,
                    TimingFigures& figures);

// The report of a timing check in a lab's terms; returns its length.
struct CheckFacts {
    int refreshHz;       // GetDeviceCaps VREFRESH
    uint32_t periodMin;  // timeGetDevCaps
    uint32_t periodMax;
    int dpiX;  // GetDeviceCaps LOGPIXELSX and LOGPIXELSY
    int dpiY;
    bool dpiAware;                  // IsProcessDPIAware: the dpi is the display's own
    const char* version = nullptr;  // the program's, on the report's first line
};
size_t FormatReport(const CheckFacts& facts, const TimingFigures& figures, char* text, size_t room);

// The same verdicts in short lines for the message box on screen, which has
// a proportional font and may be narrow: one figure per line (the p99), no
// columns, and where the whole report went (reportPath, or null if it could
// not be written). Returns its length.
size_t FormatSummary(const CheckFacts& facts, const TimingFigures& figures, const char* reportPath,
                     char* text, size_t room);
