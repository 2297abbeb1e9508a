// The timing check's figures: step kinds, spreads, the fit of the durations to
// the display's refresh, the verdicts, and the summary of a traced run.
#include "timing_figures.h"

#include <gtest/gtest.h>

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
        StepTrace s{block, trial, step, delay, due + 2 * kMs / 10, 0, 0, 0, 0, 0};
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

}  // namespace
