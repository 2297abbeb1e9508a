// The timing check's figures: step kinds, spreads, the fit of the durations to
// the display's refresh, the verdicts, and the summary of a traced run.
#include "timing_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(TimingFigures, StepKindsFollowTheSchedule) {
    const std::string expected = "CBMFMFMFMFMFMFMFMFMFMFLP";
    for (uint32_t step = 0; step < expected.size(); ++step) {
        const char* name = StepKindName(KindOfStep(step));
        EXPECT_EQ(name[0], expected[step]) << "step " << step;
    }
    EXPECT_EQ(KindOfStep(30), StepKind::prompt);
}

TEST(TimingFigures, SpreadIsOfAbsoluteValuesByNearestRank) {
    std::vector<double> values;
    for (int i = 1; i <= 100; ++i) {
        values.push_back(i % 2 == 0 ? -i : i);  // signs must not matter
    }
    const Spread s = SpreadOf(values.data(), 100);
    EXPECT_EQ(s.count, 100u);
    EXPECT_EQ(s.median, 50);
    EXPECT_EQ(s.p95, 95);
    EXPECT_EQ(s.p99, 99);
    EXPECT_EQ(s.max, 100);

    double few[] = {0.5, -3.0, 1.0};
    const Spread f = SpreadOf(few, 3);
    EXPECT_EQ(f.median, 1.0);
    EXPECT_EQ(f.p99, 3.0);  // with few values the p99 is the worst one

    EXPECT_EQ(SpreadOf(nullptr, 0).count, 0u);
}

TEST(TimingFigures, DurationsAgainstTheRefresh) {
    struct Case {
        uint32_t ms;
        int hz;
        bool known, whole;
        uint32_t frames;
        double shorter, longer;
    };
    const Case cases[] = {
        {40, 60, true, false, 2, 33.33, 50.0},  // the common lab display
        {20, 60, true, false, 1, 16.67, 33.33},
        {100, 60, true, true, 6, 100.0, 100.0},
        {40, 75, true, true, 3, 40.0, 40.0},
        {20, 75, true, false, 1, 13.33, 26.67},  // 75 Hz does not fit every duration
        {40, 100, true, true, 4, 40.0, 40.0},
        {60, 144, true, false, 8, 55.56, 62.5},
        {40, 0, false, false, 0, 0.0, 0.0},  // "hardware default"
        {40, 1, false, false, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const RefreshFit fit = FitToRefresh(c.ms, c.hz);
        SCOPED_TRACE(std::to_string(c.ms) + " ms at " + std::to_string(c.hz) + " Hz");
        EXPECT_EQ(fit.known, c.known);
        EXPECT_EQ(fit.whole, c.whole);
        EXPECT_EQ(fit.frames, c.frames);
        EXPECT_NEAR(fit.shorterMs, c.shorter, 0.01);
        EXPECT_NEAR(fit.longerMs, c.longer, 0.01);
    }
}

TEST(TimingFigures, Verdicts) {
    const auto spread = [](double p99) { return Spread{10, 0.1, 0.5, p99, p99}; };
    EXPECT_EQ(StepVerdict(spread(1.0)), Verdict::ok);
    EXPECT_EQ(StepVerdict(spread(1.01)), Verdict::check);
    EXPECT_EQ(StepVerdict(Spread{}), Verdict::check);  // nothing measured is no pass
    EXPECT_EQ(StreamVerdict(spread(2.0)), Verdict::ok);
    EXPECT_EQ(StreamVerdict(spread(2.01)), Verdict::check);
    EXPECT_EQ(TimerVerdict(1), Verdict::ok);
    EXPECT_EQ(TimerVerdict(2), Verdict::check);
    EXPECT_EQ(TimerVerdict(0), Verdict::check);
    const struct {
        int hz;
        Verdict verdict;
    } displays[] = {{60, Verdict::check}, {75, Verdict::check}, {100, Verdict::ok},
                    {50, Verdict::ok},    {0, Verdict::check},  {1, Verdict::check}};
    for (const auto& d : displays) {
        EXPECT_EQ(RefreshVerdict(d.hz), d.verdict) << d.hz << " Hz";
    }
    EXPECT_STREQ(VerdictText(Verdict::ok), "OK");
    EXPECT_STREQ(VerdictText(Verdict::check), "check");
}

// A counter of 10 MHz; every event fires 0.2 ms after it is due, the GUI
// thread starts 0.3 ms later, arms the next event after 0.1 ms and ends its
// drawing 0.5 ms after its start: each step ends 0.6 ms late.
constexpr int64_t kFrequency = 10'000'000;
constexpr int64_t kMs = kFrequency / 1000;

std::vector<StepTrace> Trial(uint32_t block, uint32_t trial, int64_t start, uint32_t face) {
    std::vector<StepTrace> steps;
    int64_t due = start;
    for (uint32_t step = 0; step <= 23; ++step) {
        const uint32_t delay = step == 0    ? 400
                               : step == 1  ? 100
                               : step < 22  ? (step % 2 == 0 ? 100 - face : face)
                               : step == 22 ? 100
                                            : 0;
        StepTrace s{block, trial, step, delay, due + 2 * kMs / 10, 0, 0, 0, 0, 0, 0, 0};
        s.started = s.fired + 3 * kMs / 10;
        s.armed = delay != 0 ? s.started + kMs / 10 : 0;
        s.drawn = s.started + 5 * kMs / 10;
        if (step == 23) {
            s.onsetAt = s.drawn - kMs / 10;
            s.onsetMs = static_cast<uint32_t>(s.onsetAt / kMs);
        }
        steps.push_back(s);
        due = s.armed + delay * kMs;
    }
    return steps;
}

TimingFigures Summarise(const std::vector<StepTrace>& records) {
    std::vector<double> work(records.size());
    TimingFigures f;
    SummariseTrace(records.data(), static_cast<uint32_t>(records.size()), kFrequency, work.data(),
                   f);
    return f;
}

TEST(TimingFigures, SummaryOfTracedTrials) {
    std::vector<StepTrace> records = Trial(1, 0, 0, 40);
    for (const StepTrace& s : Trial(1, 1, 5000 * kMs, 40)) {
        records.push_back(s);
    }
    // A trial whose step 7 was not recorded: its pairs around the gap and its
    // stream are left out.
    std::vector<StepTrace> broken = Trial(2, 0, 9000 * kMs, 40);
    broken.erase(broken.begin() + 7);
    records.insert(records.end(), broken.begin(), broken.end());

    const TimingFigures f = Summarise(records);

    EXPECT_EQ(f.trials, 2u);
    EXPECT_NEAR(f.stream.median, 13.8, 1e-9);  // each of the 23 steps ends 0.6 ms late
    EXPECT_NEAR(f.streamMeanError, 13.8, 1e-9);
    struct Row {
        StepKind kind;
        uint32_t nominal, count;
    };
    const Row rows[] = {{StepKind::cross, 400, 3},
                        {StepKind::blank, 100, 3},
                        {StepKind::mask, 60, 29},
                        {StepKind::face, 40, 29},
                        {StepKind::lastMask, 100, 3}};
    ASSERT_EQ(f.rowCount, std::size(rows));
    for (uint32_t r = 0; r < f.rowCount; ++r) {
        SCOPED_TRACE(StepKindName(rows[r].kind));
        EXPECT_EQ(f.rows[r].kind, rows[r].kind);
        EXPECT_EQ(f.rows[r].nominal, rows[r].nominal);
        EXPECT_EQ(f.rows[r].error.count, rows[r].count);
        EXPECT_NEAR(f.rows[r].error.max, 0.6, 1e-9);
        EXPECT_NEAR(f.rows[r].meanError, 0.6, 1e-9);
    }
    EXPECT_NEAR(f.latency.timer.max, 0.2, 1e-9);
    EXPECT_NEAR(f.latency.message.max, 0.3, 1e-9);
    EXPECT_NEAR(f.latency.drawing.max, 0.5, 1e-9);
    EXPECT_EQ(f.latency.drawing.count, 67u);  // 23 + 23 + 21 pairs
    EXPECT_NEAR(f.onsetToDrawn.max, 0.1, 1e-9);
}

// Steps whose arming went unrecorded give no timer figure, rather than one
// measured from the counter's zero; the other figures are unchanged.
TEST(TimingFigures, StepsWithoutArmingTimeGiveNoTimerFigure) {
    std::vector<StepTrace> records = Trial(1, 0, 0, 40);
    for (StepTrace& s : records) {
        s.armed = 0;
    }
    const TimingFigures f = Summarise(records);
    EXPECT_EQ(f.latency.timer.count, 0u);
    EXPECT_EQ(f.latency.drawing.count, 23u);
    EXPECT_NEAR(f.stream.median, 13.8, 1e-9);
}

TEST(TimingFigures, ReportInALabsTerms) {
    std::vector<StepTrace> records = Trial(1, 0, 0, 40);
    const TimingFigures f = Summarise(records);
    char text[4096];
    std::string report(
        text, FormatReport(CheckFacts{60, 1, 1000000, 96, 96, true}, f, text, sizeof text));
    for (const char* line :
         {"Display refresh: 60 Hz (one frame 16.67 ms)  check",
          "40 ms: not a whole number of frames; shown as 33 or 50 ms", "100 ms: 6 frames, exact",
          "minimum 1 ms, maximum 1000000 ms  OK",
          "Display scaling: 96 dpi (100 %); the 171 x 256 pictures are shown pixel for pixel  OK",
          "Trials: 1.", "Stream 1600 ms"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
    // The steps end 0.6 ms late: within the limit; the stream 13.8 ms: not.
    EXPECT_NE(report.find("Face 40 ms"), std::string::npos);
    EXPECT_NE(report.find("0.60  OK"), std::string::npos);
    EXPECT_NE(report.find("13.80  check"), std::string::npos);

    // A refresh the system does not know; a program the system may stretch,
    // told a dpi of its own on each axis.
    std::string unknown(
        text, FormatReport(CheckFacts{1, 1, 1000000, 120, 96, false}, f, text, sizeof text));
    for (const char* line : {"Display refresh: unknown  check",
                             "Display scaling: 120 x 96 dpi as told to a program that the system "
                             "may stretch; the pictures may not be\r\n",
                             "(see the program's compatibility settings)  check"}) {
        EXPECT_NE(unknown.find(line), std::string::npos) << line << "\n" << unknown;
    }

    // The report kept with a study's records names the program's version first.
    std::string versioned(text, FormatReport(CheckFacts{100, 1, 1000000, 96, 96, true, "1.2.3+abc"},
                                             f, text, sizeof text));
    EXPECT_EQ(versioned.substr(0, versioned.find('\n') + 1), "maskface timing check 1.2.3+abc\r\n");

    // A short buffer gets a cut, terminated text.
    char small[40];
    const size_t n = FormatReport(CheckFacts{60, 1, 1, 96, 96, true}, f, small, sizeof small);
    EXPECT_LT(n, sizeof small);
    EXPECT_EQ(small[n], '\0');
}

// The on-screen summary: the verdicts line by line, no line wider than a
// narrow message box, and where the whole report is (or that it is not).
TEST(TimingFigures, SummaryForTheScreen) {
    std::vector<StepTrace> records = Trial(1, 0, 0, 40);
    const TimingFigures f = Summarise(records);
    char text[4096];
    std::string summary(text,
                        FormatSummary(CheckFacts{60, 1, 1000000, 120, 120, true}, f,
                                      "C:\\lab\\maskface-timingcheck.txt", text, sizeof text));
    for (const char* line :
         {"Display refresh: 60 Hz  check\r\n", "  40 ms is shown as 33 or 50 ms\r\n",
          "Timer period: 1 ms  OK\r\n",
          "Display scaling: 120 dpi (125 %)\r\nPictures pixel for pixel  OK\r\n",
          "1 trials; p99 of |achieved - nominal|:\r\n", "  Face 40 ms: 0.60 ms  OK\r\n",
          "  Stream 1600 ms: 13.80 ms  check\r\n",
          "All figures are in\r\nC:\\lab\\maskface-timingcheck.txt\r\n"}) {
        EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
    }
    EXPECT_EQ(summary.find("100 ms is shown"), std::string::npos) << "100 ms is 6 whole frames";
    size_t start = 0;
    for (size_t end; (end = summary.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_LE(end - start, 40u) << summary.substr(start, end - start);
    }

    std::string unwritten(text, FormatSummary(CheckFacts{100, 1, 1000000, 144, 144, false}, f,
                                              nullptr, text, sizeof text));
    EXPECT_NE(unwritten.find("The report file could not be written"), std::string::npos);
    EXPECT_NE(
        unwritten.find("Display scaling: 144 dpi (150 %)\r\nPictures may be stretched  check"),
        std::string::npos)
        << unwritten;
    EXPECT_EQ(unwritten.find("is shown as"), std::string::npos) << "at 100 Hz all are exact";
}

// The vertical-blank clock of a 100 Hz display on the 10 MHz counter: one
// period is 100000 counts; vblank 0 at 7 ms.
constexpr int64_t kPeriod100 = 10 * kMs;
constexpr int64_t kVblank0 = 7 * kMs;

std::vector<int64_t> Vblanks(int64_t first, double period, uint32_t count) {
    std::vector<int64_t> times;
    for (uint32_t k = 0; k < count; ++k) {
        times.push_back(first + static_cast<int64_t>(std::llround(k * period)));
    }
    return times;
}

VblankClock Fit(const std::vector<int64_t>& times) {
    std::vector<double> work(times.size());
    return FitVblankClock(times.data(), static_cast<uint32_t>(times.size()), work.data());
}

TEST(TimingFigures, VblankClockFromTheWaits) {
    // One second of vblanks at 100 Hz, exactly.
    std::vector<int64_t> exact = Vblanks(kVblank0, kPeriod100, 101);
    VblankClock clock = Fit(exact);
    ASSERT_TRUE(clock.known);
    EXPECT_NEAR(clock.period, kPeriod100, 1e-6);
    EXPECT_NEAR(RefreshRateOf(clock, kFrequency), 100.0, 1e-9);
    EXPECT_EQ(clock.vblanks, 101u);
    EXPECT_EQ(clock.span, 100 * kPeriod100);

    // A vblank the wait missed leaves a gap of two periods, and a wait that
    // returned 4 ms late lies off the line: neither changes the period.
    std::vector<int64_t> rough = exact;
    rough.erase(rough.begin() + 40);
    rough[60] += 4 * kMs;
    clock = Fit(rough);
    EXPECT_NEAR(clock.period, kPeriod100, 1e-6);
    EXPECT_EQ(clock.vblanks, 99u);
    EXPECT_EQ(RefreshShowing(kVblank0 + 1, clock), 2);

    // 144 Hz on a 1 MHz counter: each vblank rounded to the count. One
    // second, a block of 200 s, then half a second: the clock counts the
    // refreshes across the block (the first second's period alone, or the
    // median interval, would be off by some 50 us over it) and tells the
    // refresh of a drawing 0.5 us before a late vblank.
    const double period144 = 1e6 / 144.0;
    std::vector<int64_t> runs = Vblanks(123, period144, 145);
    const std::vector<int64_t> all = Vblanks(123, period144, 30000);
    runs.insert(runs.end(), all.begin() + 28900, all.begin() + 28972);
    clock = Fit(runs);
    EXPECT_NEAR(clock.period, period144, 1e-4);
    const int64_t late =
        123 + static_cast<int64_t>(28950 * period144);  // vblank 28950, rounded down
    EXPECT_EQ(RefreshShowing(late - 4, clock), 28951);  // 4 us before it
    EXPECT_EQ(RefreshShowing(late + 1, clock), 28952);

    // Waits that return up to 30 us after their vblank (some at once): the
    // clock's vblanks are the true ones to a few microseconds, not 15 us late.
    std::vector<int64_t> woken = exact;
    for (uint32_t k = 0; k < woken.size(); ++k) {
        woken[k] += (k * 7 % 31) * 10;  // 0 to 30 us on the 10 MHz counter
    }
    clock = Fit(woken);
    EXPECT_NEAR(clock.period, kPeriod100, 1.0);
    EXPECT_EQ(RefreshShowing(kVblank0 + 50 * kPeriod100 - 60, clock), 51);  // 6 us before it
    EXPECT_EQ(RefreshShowing(kVblank0 + 50 * kPeriod100, clock), 52);

    for (const std::vector<int64_t>& none :
         {std::vector<int64_t>{}, std::vector<int64_t>{5}, std::vector<int64_t>{5, 5, 5}}) {
        EXPECT_FALSE(Fit(none).known) << none.size() << " vblank times";
    }
}

// The compositor takes the content at each vblank and shows it from the
// next refresh: a drawing done before vblank k is shown from refresh k + 1,
// one done at vblank k or after it from refresh k + 2.
TEST(TimingFigures, RefreshThatShowsADrawing) {
    const VblankClock clock = Fit(Vblanks(kVblank0, kPeriod100, 101));
    const int64_t vblank5 = kVblank0 + 5 * kPeriod100;
    const struct {
        int64_t drawn;
        int64_t refresh;
    } cases[] = {
        {vblank5 - kMs, 6},  // just before vblank 5: taken at 5
        {vblank5 - 60, 6},   // 6 us before it
        {vblank5 - 40, 7},   // 4 us before it: nearer than the clock can tell, as if at it
        {vblank5, 7},        // at vblank 5: too late for it
        {vblank5 + 1, 7},
        {vblank5 + kPeriod100 - 60, 7},
        {kVblank0 - kMs, 1},                       // before the first measured vblank
        {kVblank0 + 500 * kPeriod100 + kMs, 502},  // far beyond the measured second
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefreshShowing(c.drawn, clock), c.refresh) << "drawn at " << c.drawn;
    }
}

// A picture set by a step is on the screen once the image control has
// painted it, which the message loop does after the step's drawing; the "+"
// goes as the repaint that takes it away begins.
TEST(TimingFigures, StepChangesTheScreenWhenItsPictureIsPainted) {
    const VblankClock clock = Fit(Vblanks(kVblank0, kPeriod100, 101));
    const int64_t vblank5 = kVblank0 + 5 * kPeriod100;
    StepTrace mask{};
    mask.step = 2;
    mask.drawn = vblank5 - kMs / 10;
    EXPECT_EQ(RefreshShowing(StepShownFrom(mask), clock), 6);
    mask.paintBegan = vblank5 - kMs / 20;
    mask.painted = vblank5 + kMs / 2;  // painted after the take at vblank 5
    EXPECT_EQ(RefreshShowing(StepShownFrom(mask), clock), 7);

    StepTrace blank{};
    blank.step = 1;  // takes the "+" away
    blank.paintBegan = vblank5 - kMs / 2;
    blank.painted = vblank5 + kMs / 10;
    blank.drawn = vblank5 + kMs / 5;
    EXPECT_EQ(RefreshShowing(StepShownFrom(blank), clock), 6);
    blank.paintBegan = 0;  // not repainted: its drawing counts
    EXPECT_EQ(RefreshShowing(StepShownFrom(blank), clock), 7);
}

TEST(TimingFigures, RatesThatFitTheSchedule) {
    const struct {
        double hz;
        bool fits;
        uint32_t face40;  // refreshes of a 40 ms face, 0 if not whole
    } rates[] = {
        {100.0, true, 4},  {99.98, true, 4},  {50.0, true, 2},  {150.0, true, 6},  {200.0, true, 8},
        {100.4, true, 4},  {100.6, false, 0}, {60.0, false, 0}, {59.94, false, 0}, {75.0, false, 3},
        {120.0, false, 0}, {144.0, false, 0}, {0.0, false, 0},
    };
    for (const auto& r : rates) {
        EXPECT_EQ(RateFitsSchedule(r.hz), r.fits) << r.hz << " Hz";
        EXPECT_EQ(WholeRefreshes(40, r.hz), r.face40) << r.hz << " Hz";
    }
    EXPECT_EQ(WholeRefreshes(20, 100.6), 0u);  // 2.012 refreshes: 0.6 % off
    EXPECT_EQ(WholeRefreshes(400, 99.98), 40u);
}

// One trial of 40 ms faces whose steps were drawn at the given lateness
// after their nominal time: step c drawn at start + the schedule's time of c
// + c * lateness.
std::vector<StepTrace> DrawnTrial(uint32_t block, uint32_t trial, int64_t start, int64_t lateness,
                                  uint32_t face = 40) {
    std::vector<StepTrace> steps = Trial(block, trial, 0, face);
    int64_t at = start;
    for (uint32_t c = 0; c < steps.size(); ++c) {
        steps[c].drawn = at;
        at += steps[c].delay * kMs + lateness;
    }
    return steps;
}

ShownFigures Shown(const std::vector<StepTrace>& records, const VblankClock& clock) {
    ShownFigures f;
    SummariseShown(records.data(), static_cast<uint32_t>(records.size()), clock, kFrequency, f);
    return f;
}

const ShownRow* RowOf(const ShownFigures& f, StepKind kind, uint32_t nominal) {
    for (uint32_t r = 0; r < f.rowCount; ++r) {
        if (f.rows[r].kind == kind && f.rows[r].nominal == nominal) {
            return &f.rows[r];
        }
    }
    return nullptr;
}

TEST(TimingFigures, RefreshesEachStepWasShown) {
    const VblankClock clock = Fit(Vblanks(kVblank0, kPeriod100, 101));
    const int64_t start = kVblank0 + 100 * kPeriod100 + 2 * kMs;  // 2 ms after a vblank

    // Each step on time: every one for its nominal refreshes.
    ShownFigures f = Shown(DrawnTrial(1, 0, start, 0), clock);
    EXPECT_NEAR(f.rateHz, 100.0, 1e-9);
    EXPECT_EQ(f.frames, 21u);  // ten faces, ten masks and the last mask
    EXPECT_EQ(f.offFrames, 0u);
    EXPECT_EQ(ShownVerdict(f), Verdict::ok);
    const ShownRow* cross = RowOf(f, StepKind::cross, 400);
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->nominalRefreshes, 40u);
    EXPECT_EQ(cross->byRefreshes[40], 1u);

    // Every step ends 1.1 ms late: the phase drifts by 1.1 ms a step from
    // 2 ms, and the step that carries it over a vblank lasts one refresh
    // more: step 7 (a face, drawn 9.7 ms after a vblank) and step 16 (a mask,
    // 0.8 + 9 x 1.1 = 10.7 ms).
    f = Shown(DrawnTrial(1, 0, start, 11 * kMs / 10), clock);
    const ShownRow* face = RowOf(f, StepKind::face, 40);
    const ShownRow* mask = RowOf(f, StepKind::mask, 60);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(face->nominalRefreshes, 4u);
    EXPECT_EQ(face->steps, 10u);
    EXPECT_EQ(face->byRefreshes[4], 9u);
    EXPECT_EQ(face->byRefreshes[5], 1u);
    EXPECT_EQ(mask->byRefreshes[6], 9u);
    EXPECT_EQ(mask->byRefreshes[7], 1u);
    EXPECT_EQ(f.offFrames, 2u);
    EXPECT_EQ(ShownVerdict(f), Verdict::check);

    // A drawing that ends at the vblank itself misses it: the face before it
    // lasts a refresh more, the mask it draws one less.
    std::vector<StepTrace> missed = DrawnTrial(1, 0, start, 0);
    missed[4].drawn += 8 * kMs;  // step 4, a mask: 2 + 8 ms is the vblank
    f = Shown(missed, clock);
    face = RowOf(f, StepKind::face, 40);
    mask = RowOf(f, StepKind::mask, 60);
    EXPECT_EQ(face->byRefreshes[5], 1u);
    EXPECT_EQ(mask->byRefreshes[5], 1u);
    EXPECT_EQ(f.offFrames, 2u);
    missed[4].drawn -= 60;  // 6 us before it: in time
    EXPECT_EQ(Shown(missed, clock).offFrames, 0u);

    // Two drawings taken at one vblank: the first is never shown.
    std::vector<StepTrace> lost = DrawnTrial(1, 0, start, 0, 20);
    lost[3].drawn = lost[4].drawn - kMs;  // a 20 ms face drawn 1 ms before the mask after it
    f = Shown(lost, clock);
    face = RowOf(f, StepKind::face, 20);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->byRefreshes[0], 1u);

    // At 60 Hz no face and no 60 ms mask has a whole number of refreshes
    // (the last mask's 100 ms have six).
    f = Shown(DrawnTrial(1, 0, start, 0), Fit(Vblanks(kVblank0, 1e7 / 60.0, 61)));
    EXPECT_EQ(RowOf(f, StepKind::face, 40)->nominalRefreshes, 0u);
    EXPECT_EQ(f.offFrames, 20u);
    EXPECT_EQ(ShownVerdict(f), Verdict::check);
    // A frame never shown is off too where no number of refreshes is nominal.
    EXPECT_EQ(Shown(lost, Fit(Vblanks(kVblank0, 1e7 / 60.0, 61))).offFrames, 20u);

    // Without a clock there is nothing to count.
    f = Shown(DrawnTrial(1, 0, start, 0), VblankClock{});
    EXPECT_EQ(f.rowCount, 0u);
    EXPECT_EQ(ShownVerdict(f), Verdict::check);
}

TEST(TimingFigures, ReportTellsWhatTheDisplayShowed) {
    const VblankClock clock = Fit(Vblanks(kVblank0, kPeriod100, 101));
    const int64_t start = kVblank0 + 100 * kPeriod100 + 2 * kMs;
    const std::vector<StepTrace> drifting = DrawnTrial(1, 0, start, 11 * kMs / 10);
    const std::vector<StepTrace> locked = DrawnTrial(2, 0, start, 0);
    const TimingFigures f = Summarise(drifting);
    const ShownFigures timerPaced = Shown(drifting, clock);
    const ShownFigures refreshPaced = Shown(locked, clock);
    DisplayTiming display{
        VblankSource::kernelWait, clock, kFrequency, &timerPaced, &refreshPaced, 1, 0};
    CheckFacts facts{100, 1, 1000000, 96, 96, true, "1.2.3", &display};

    char text[8192];
    const std::string report(text, FormatReport(facts, f, text, sizeof text));
    for (const char* line : {
             "Measured refresh: 100.00 Hz (one frame 10.000 ms), from 101 vertical blanks over "
             "1.00 s  OK\r\n",
             "  Face 40 ms (4 refreshes): 4 refreshes 90.0 %, 5 refreshes 10.0 %  check\r\n",
             "  Mask 60 ms (6 refreshes): 6 refreshes 90.0 %, 7 refreshes 10.0 %  check\r\n",
             "  Cross 400 ms (40 refreshes): 40 refreshes 100.0 %\r\n",
             "  2 of 21 face and mask frames not for their nominal refreshes  check\r\n",
             "Trials paced by refreshes: 1; missed refreshes 0  OK\r\n",
             "  Face 40 ms (4 refreshes): 4 refreshes 100.0 %  OK\r\n",
             "  Every one of 21 face and mask frames for its nominal refreshes  OK\r\n",
         }) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
    EXPECT_EQ(report.substr(0, report.find('\n') + 1), "maskface timing check 1.2.3\r\n");

    std::string summary(text, FormatSummary(facts, f, "C:\\lab\\x.txt", text, sizeof text));
    for (const char* line :
         {"Measured refresh: 100.00 Hz  OK\r\n", "Shown for the nominal refreshes (n):\r\n",
          "  Face 40 ms (4): 90.0 %  check\r\n",
          "Paced by refreshes:\r\n  Mask 60 ms (6): 100.0 %  OK\r\n"
          "  Face 40 ms (4): 100.0 %  OK\r\n",
          "  1 trials, 0 missed refreshes  OK\r\n"}) {
        EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
    }
    size_t lineStart = 0;
    for (size_t end; (end = summary.find("\r\n", lineStart)) != std::string::npos;
         lineStart = end + 2) {
        EXPECT_LE(end - lineStart, 40u) << summary.substr(lineStart, end - lineStart);
    }

    // Refresh-paced trials that missed refreshes; at 60 Hz none are run.
    display.missedRefreshes = 3;
    std::string missed(text, FormatReport(facts, f, text, sizeof text));
    EXPECT_NE(missed.find("Trials paced by refreshes: 1; missed refreshes 3  check"),
              std::string::npos);
    const VblankClock clock60 = Fit(Vblanks(kVblank0, 1e7 / 60.0, 61));
    const ShownFigures at60 = Shown(drifting, clock60);
    DisplayTiming display60{VblankSource::kernelWait, clock60, kFrequency, &at60, nullptr, 0, 0};
    facts.display = &display60;
    std::string sixty(text, FormatReport(facts, f, text, sizeof text));
    EXPECT_NE(sixty.find("  Face 40 ms (2.40 refreshes): 2 refreshes "), std::string::npos)
        << sixty;
    EXPECT_NE(sixty.find("Trials paced by refreshes: none; at 60.00 Hz"), std::string::npos);
    EXPECT_NE(sixty.find("from 61 vertical blanks over 1.00 s  check\r\n"), std::string::npos);

    // Only the compositor's clock: said so. A single refresh is one.
    DisplayTiming compositor = display60;
    compositor.source = VblankSource::compositorClock;
    facts.display = &compositor;
    std::string clockOnly(text, FormatReport(facts, f, text, sizeof text));
    EXPECT_NE(
        clockOnly.find("Measured refresh: 60.00 Hz (one frame 16.667 ms) from the "
                       "compositor's clock  check\r\n  this system has no wait for a vertical "
                       "blank"),
        std::string::npos)
        << clockOnly;
    const std::string clockSummary(text, FormatSummary(facts, f, nullptr, text, sizeof text));
    EXPECT_NE(clockSummary.find("Measured refresh: 60.00 Hz\r\n(the compositor's clock)  check"),
              std::string::npos)
        << clockSummary;
    ShownFigures short20{};
    short20.rateHz = 60.0;
    short20.rowCount = 1;
    short20.rows[0].kind = StepKind::face;
    short20.rows[0].nominal = 20;
    short20.rows[0].steps = 4;
    short20.rows[0].byRefreshes[1] = 3;
    short20.rows[0].byRefreshes[2] = 1;
    compositor.timerPaced = &short20;
    clockOnly.assign(text, FormatReport(facts, f, text, sizeof text));
    EXPECT_NE(clockOnly.find(
                  "  Face 20 ms (1.20 refreshes): 1 refresh 75.0 %, 2 refreshes 25.0 %  check\r\n"),
              std::string::npos)
        << clockOnly;

    // No vblank wait and no compositor's clock: said so, and no figures.
    DisplayTiming none{};
    none.frequency = kFrequency;
    facts.display = &none;
    std::string blind(text, FormatReport(facts, f, text, sizeof text));
    EXPECT_NE(blind.find("Measured refresh: none. This system has no wait for a vertical blank"),
              std::string::npos);
    EXPECT_EQ(blind.find("Shown on the display"), std::string::npos);
    summary.assign(text, FormatSummary(facts, f, nullptr, text, sizeof text));
    EXPECT_NE(summary.find("Measured refresh: none (no wait\r\nfor a vertical blank)  check"),
              std::string::npos);
}

}  // namespace

namespace {

// The check's verdict, its exit status and the report's head and name.
struct VerdictCase {
    const char* name;
    void (*change)(CheckFacts& facts, DisplayTiming& display);
    Verdict verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* out) {
    *out << c.name;
}

class CheckVerdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(CheckVerdicts, OkOnlyWhenTheDisplayTimerAndRefreshPacedTrialsAreWithinBounds) {
    const VblankClock clock = Fit(Vblanks(kVblank0, kPeriod100, 101));
    const int64_t start = kVblank0 + 100 * kPeriod100 + 2 * kMs;
    const std::vector<StepTrace> locked = DrawnTrial(2, 0, start, 0);
    const std::vector<StepTrace> drifting = DrawnTrial(1, 0, start, 11 * kMs / 10);
    const TimingFigures f = Summarise(locked);
    // The timer-paced trials' frames are off: what maskface.exe shows, not
    // part of the verdict.
    const ShownFigures timerPaced = Shown(drifting, clock);
    const ShownFigures refreshPaced = Shown(locked, clock);
    ASSERT_GT(timerPaced.offFrames, 0u);
    DisplayTiming display{
        VblankSource::kernelWait, clock, kFrequency, &timerPaced, &refreshPaced, 1, 0};
    CheckFacts facts{100, 1, 1000000, 96, 96, true, "1.2.3", &display};
    GetParam().change(facts, display);
    EXPECT_EQ(CheckVerdict(facts, f), GetParam().verdict);

    char text[8192];
    const std::string report(text, FormatReport(facts, f, text, sizeof text));
    EXPECT_NE(report.find(GetParam().verdict == Verdict::ok ? "\r\nVerdict: OK ("
                                                            : "\r\nVerdict: check ("),
              std::string::npos)
        << report;
    const std::string summary(text, FormatSummary(facts, f, nullptr, text, sizeof text));
    EXPECT_EQ(summary.substr(0, summary.find("\r\n")),
              std::string("Verdict: ") + VerdictText(GetParam().verdict));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckVerdicts,
    ::testing::Values(
        VerdictCase{"AllWithinBounds", [](CheckFacts&, DisplayTiming&) {}, Verdict::ok},
        VerdictCase{"NominalRateOf60Hz", [](CheckFacts& f, DisplayTiming&) { f.refreshHz = 60; },
                    Verdict::check},
        VerdictCase{"TimerOf2Ms", [](CheckFacts& f, DisplayTiming&) { f.periodMin = 2; },
                    Verdict::check},
        VerdictCase{"PicturesStretched", [](CheckFacts& f, DisplayTiming&) { f.dpiAware = false; },
                    Verdict::check},
        VerdictCase{"ARefreshMissed", [](CheckFacts&, DisplayTiming& d) { d.missedRefreshes = 1; },
                    Verdict::check},
        VerdictCase{"CompositorClockOnly",
                    [](CheckFacts&, DisplayTiming& d) { d.source = VblankSource::compositorClock; },
                    Verdict::check},
        VerdictCase{"NoTrialsPacedByRefreshes",
                    [](CheckFacts&, DisplayTiming& d) { d.refreshPaced = nullptr; },
                    Verdict::check},
        VerdictCase{"RefreshPacedFramesOff",
                    [](CheckFacts&, DisplayTiming& d) { d.refreshPaced = d.timerPaced; },
                    Verdict::check}),
    [](const ::testing::TestParamInfo<VerdictCase>& paramInfo) { return paramInfo.param.name; });

TEST(CheckStatus, ZeroOnlyForAnOkVerdictWithItsReport) {
    EXPECT_EQ(CheckStatus(Verdict::ok, true), 0);
    EXPECT_EQ(CheckStatus(Verdict::check, true), 1);
    EXPECT_EQ(CheckStatus(Verdict::ok, false), 2);
    EXPECT_EQ(CheckStatus(Verdict::check, false), 2);
}

TEST(CheckReport, HeadNamesTheTimePcDisplayAndPatch) {
    const TimingFigures f = Summarise(DrawnTrial(1, 0, kVblank0, 0));
    CheckFacts facts{100, 1, 1000000, 96, 96, true, "1.2.3+abc"};
    facts.when = "2026-12-19 08:41:07";
    facts.computer = "LAB-PC-3";
    facts.adapter = "NVIDIA GeForce GT 1030";
    facts.width = 1920;
    facts.height = 1080;
    facts.photodiode = true;
    char text[8192];
    const std::string report(text, FormatReport(facts, f, text, sizeof text));
    EXPECT_EQ(report.substr(0, report.find("Verdict")),
              "maskface timing check 1.2.3+abc\r\n"
              "Run: 2026-12-19 08:41:07 on PC LAB-PC-3\r\n"
              "Display: 1920 x 1080 pixels, NVIDIA GeForce GT 1030\r\n"
              "Photodiode patch: a white square in the top-left corner with every face frame,\r\n"
              "  black with every other step\r\n");
    facts.computer = "";
    facts.adapter = nullptr;
    facts.width = 0;
    facts.photodiode = false;
    const std::string unknown(text, FormatReport(facts, f, text, sizeof text));
    EXPECT_NE(unknown.find("on PC (name not known)\r\nDisplay: size not known\r\nVerdict"),
              std::string::npos)
        << unknown;
}

TEST(CheckReport, NameHoldsTheDateAndTimeAndANumberWhenTaken) {
    char name[64];
    const size_t n = ReportFileName(2026, 12, 9, 8, 4, 7, 1, name, sizeof name);
    EXPECT_EQ(std::string(name, n), "maskface-timingcheck-2026-12-09-080407.txt");
    EXPECT_EQ(std::string(name, ReportFileName(2026, 12, 9, 8, 4, 7, 2, name, sizeof name)),
              "maskface-timingcheck-2026-12-09-080407-2.txt");
    EXPECT_EQ(ReportFileName(2026, 12, 9, 8, 4, 7, 1, name, 20), 0u);
}

}  // namespace
