// The figures of a timing check as plain values: the kinds of step of the
// frame schedule, the spread of a set of errors, how the experiment's
// durations fit the display's refresh, the refreshes for which the display
// showed each step, and the verdict on each figure. The timing check and its
// tests use these; the benchmark's analysis mirrors them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trace_recorder.h"
#include "trials/vertical_blank.h"

enum class StepKind : uint32_t { cross, blank, mask, face, lastMask, prompt };

// Step c of a trial (0 the "+", 23 the prompt).
StepKind KindOfStep(uint32_t step);
const char* StepKindName(StepKind kind);
// The face and mask frames of the stream, the last mask included.
bool IsFaceOrMask(StepKind kind);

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

// The display's vertical-blank clock in performance-counter counts: vblank k
// falls at origin + offset + k * period. Fitted to the times at which waits
// for a vertical blank returned.
struct VblankClock {
    bool known;
    int64_t origin;    // the first vblank used
    double offset;     // counts from origin to the fitted vblank 0
    double period;     // counts per refresh
    uint32_t vblanks;  // vblank times it was fitted to
    int64_t span;      // counts from the first to the last of them
};
// A least-squares line through the vblank times (in rising order), each
// counted by its whole number of periods from the first, so that a vblank
// the wait missed leaves a gap instead of a wrong period; times far off the
// line (a wait that returned late) are left out. A wait returns at its
// vblank or after it, so the line is moved to the earliest returns. Unknown
// with fewer than two.
VblankClock FitVblankClock(const int64_t* times, uint32_t count, double* work);  // room for count
double RefreshRateOf(const VblankClock& clock, int64_t frequency);               // Hz

// The refresh from which the display shows a drawing finished at drawn: the
// compositor takes the window's content at each vblank and shows it from the
// refresh after it, so a drawing done before vblank k (not at it) is taken at
// k and shown from refresh k + 1, which begins at vblank k + 1. A drawing
// done within a two-thousandth of a refresh before a vblank, closer than the
// clock can place it, counts as done at it.
int64_t RefreshShowing(int64_t drawn, const VblankClock& clock);
// The moment from which the compositor can take a traced step's change of
// the screen: its drawing ended and the image control has painted the
// picture the step set; the step that only takes the "+" away changes the
// screen as its repaint begins, erasing it.
int64_t StepShownFrom(const StepTrace& step);

// The number of refreshes a duration of ms lasts at a rate of hz, when it is
// a whole number of them within 0.5 %; 0 when it is not.
uint32_t WholeRefreshes(uint32_t ms, double hz);
// Every duration of the schedule is a whole number of refreshes within 0.5 %.
bool RateFitsSchedule(double hz);

// How many refreshes each traced step was on the screen: from the refresh
// that first showed its change of the screen (StepShownFrom) to the one that
// first showed the next step's. Counts at or above kCountedRefreshes share the last bin.
inline constexpr uint32_t kCountedRefreshes = 128;
struct ShownRow {
    StepKind kind;
    uint32_t nominal;           // ms
    uint32_t nominalRefreshes;  // WholeRefreshes at the measured rate; 0: none
    uint32_t steps;
    uint32_t byRefreshes[kCountedRefreshes];  // steps shown for that many refreshes
};
struct ShownFigures {
    double rateHz;            // measured
    ShownRow rows[kMaxRows];  // by kind and nominal duration, in schedule order
    uint32_t rowCount;
    uint32_t frames;     // face and mask frames (the last mask included)
    uint32_t offFrames;  // of them, shown for other than their nominal refreshes
};
void SummariseShown(const StepTrace* records, uint32_t count, const VblankClock& clock,
                    int64_t frequency, ShownFigures& figures);
// OK when there were face and mask frames and every one of them was shown for
// its nominal number of refreshes.
Verdict ShownVerdict(const ShownFigures& figures);

// What the timing check learnt about the display's refresh beside the
// system's nominal rate: its vblank clock, how it was found, and the
// figures of the steps it showed (the trials paced by the multimedia timer,
// and those paced by refreshes where the rate fits the schedule).
struct DisplayTiming {
    VblankSource source = VblankSource::none;
    VblankClock clock{};
    int64_t frequency = 0;
    const ShownFigures* timerPaced = nullptr;
    const ShownFigures* refreshPaced = nullptr;  // null when none ran
    uint32_t refreshPacedTrials = 0;
    uint32_t missedRefreshes = 0;  // counted by the refresh-paced trials themselves
};

// The report of a timing check in a lab's terms; returns its length.
struct CheckFacts {
    int refreshHz;       // GetDeviceCaps VREFRESH
    uint32_t periodMin;  // timeGetDevCaps
    uint32_t periodMax;
    int dpiX;  // GetDeviceCaps LOGPIXELSX and LOGPIXELSY
    int dpiY;
    bool dpiAware;                           // IsProcessDPIAware: the dpi is the display's own
    const char* version = nullptr;           // the program's, on the report's first line
    const DisplayTiming* display = nullptr;  // none: the nominal rate alone
    // Where and when the check ran, for the report's head; null: not told.
    const char* when = nullptr;      // local date and time, "2026-12-19 08:41:07"
    const char* computer = nullptr;  // the PC's name
    const char* adapter = nullptr;   // the display adapter's name
    int width = 0;                   // the display in pixels; 0 not known
    int height = 0;
    bool photodiode = false;                // the photodiode patch was drawn
    bool photodiodeFlipsWithCodes = false;  // ... turning over with each code (--trigger-port)
};
size_t FormatReport(const CheckFacts& facts, const TimingFigures& figures, char* text, size_t room);

// The check's verdict: OK only when the display, the timer and the trials
// paced by refreshes are within every bound of the report: the refresh
// measured from a vertical-blank wait, every duration a whole number of its
// refreshes, a 1 ms timer, pictures not stretched, every timer-paced step and
// the stream within their bounds, and the trials paced by refreshes with
// every face and mask frame for its nominal refreshes and no refresh missed.
// What the display showed of the timer-paced trials (maskface.exe's frames)
// is reported but is not part of it: at most rates it cannot be exact.
Verdict CheckVerdict(const CheckFacts& facts, const TimingFigures& figures);

// The program's exit status: 0 the verdict is OK and the report was written;
// 1 a figure to check; 2 the report could not be written.
inline constexpr int kCheckOk = 0;
inline constexpr int kCheckFigures = 1;
inline constexpr int kCheckNoReport = 2;
int CheckStatus(Verdict verdict, bool reportWritten);

// The report's file name for a check begun at the local time: a new one per
// run, kept beside the earlier ones ("maskface-timingcheck-2026-12-19-084107.txt");
// attempt 2, 3 ... for a name already taken ("...-084107-2.txt").
size_t ReportFileName(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                      uint32_t second, uint32_t attempt, char* name, size_t room);

// The same verdicts in short lines for the message box on screen, which has
// a proportional font and may be narrow: one figure per line (the p99), no
// columns, and where the whole report went (reportPath, or null if it could
// not be written). Returns its length.
size_t FormatSummary(const CheckFacts& facts, const TimingFigures& figures, const char* reportPath,
                     char* text, size_t room);
