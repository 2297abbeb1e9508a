// The timing check's figures of what the display showed, against the
// simulated display's own log of each refresh: the trial engine with the
// timing trace runs blocks of the experiment's designs between the check's
// vertical-blank waits, with timer lateness and drawing costs like those the
// benchmark measured under Wine, at rates that fit the schedule and rates
// that do not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "check_script.h"
#include "content/content.h"
#include "display_check.h"
#include "platform/sim/driver.h"
#include "shell/entry.h"
#include "shell/sequencer.h"
#include "timing_figures.h"
#include "timing_run.h"
#include "timing_run_support.h"
#include "trace_recorder.h"
#include "trials/frame_schedule.h"

namespace {

DisplayCheck Figures;

void BeginRun() {
    TimingBlocksWanted = kTimerPacedBlocks;
    AnswerPromptsAtOnce();
    ArmSequencerTick(kTickAtStart);
}

void Summarise() {
    SummariseDisplay(TraceRecords, TraceCount, kTimerPacedBlocks, Figures);
    ArmSequencerTick(kTickAtStart);
}

// The timing check's own script, with the boxes and the report left to the
// test.
constexpr auto kScript = CheckScript(BeginRun, Summarise);

// The program's entry with the check's steps, as the timing check starts it.
void CheckEntry() {
    RunOwnSteps(kScript.data());
    ProgramEntry();
}

struct Rate {
    uint32_t milliHz;
    const char* name;
    bool fits;  // every duration of the schedule is a whole number of refreshes
};

void PrintTo(const Rate& rate, std::ostream* out) {
    *out << rate.milliHz / 1000.0 << " Hz";
}

class DisplayedRefreshes : public ::testing::TestWithParam<Rate> {};

// The content the screen showed at a refresh, from the log's runs.
const sim::ScreenContent& ContentAt(uint64_t refresh) {
    const std::vector<sim::ShownRun>& log = sim::ScreenLog();
    auto it =
        std::upper_bound(log.begin(), log.end(), refresh,
                         [](uint64_t r, const sim::ShownRun& run) { return r < run.firstRefresh; });
    return std::prev(it)->content;
}

bool Changes(uint64_t refresh) {
    return !(ContentAt(refresh) == ContentAt(refresh - 1));
}

// Each trial's stream from its "+" to its prompt: the refreshes from which the
// figures say each of its 24 steps was shown, in the display's numbering. The
// check counts from the first vertical blank it waited for; the display's log
// from its own first.
//
// The check's clock is fitted to waits that wake up to 30 us after their
// vertical blanks, a few dozen of them at a time: it places each blank to
// within a few microseconds (checked below), and counts a picture completed
// within a two-thousandth of a refresh before a blank as too late for it. A
// picture completed that near a blank may fall on either side of it; there
// alone the display's answer stands, and such steps are counted.
constexpr int64_t kClockPrecisionMicros = 5;

struct Streams {
    std::vector<std::vector<int64_t>> refreshes;
    uint32_t nearVblank = 0;
};

Streams StreamRefreshes(const VblankClock& clock, int64_t frequency) {
    const auto micros = [frequency](int64_t counts) {
        return static_cast<uint64_t>((counts - sim::CounterAt(0)) * 1000000 / frequency);
    };
    const int64_t shift = static_cast<int64_t>(sim::VblankIndexAfter(micros(clock.origin))) - 1;
    Streams streams;
    for (uint32_t i = 0; i + 23 < TraceCount; ++i) {
        const StepTrace& cross = TraceRecords[i];
        if (cross.step != 0 || TraceRecords[i + 23].step != 23 ||
            TraceRecords[i + 23].trial != cross.trial ||
            TraceRecords[i + 23].block != cross.block) {
            continue;
        }
        std::vector<int64_t> refreshes;
        for (uint32_t c = 0; c <= 23; ++c) {
            const int64_t from = StepShownFrom(TraceRecords[i + c]);
            const uint64_t at = micros(from);
            const uint64_t next = sim::VblankIndexAfter(at);
            const uint64_t before = kClockPrecisionMicros + static_cast<uint64_t>(clock.period) /
                                                                (frequency / 1000000) / 2000;
            const bool near =
                sim::VblankMicros(next) - at <= before ||
                (next > 0 && at - sim::VblankMicros(next - 1) < kClockPrecisionMicros);
            if (near) {
                ++streams.nearVblank;
                refreshes.push_back(static_cast<int64_t>(next) + 1);
            } else {
                refreshes.push_back(RefreshShowing(from, clock) + shift);
            }
        }
        streams.refreshes.push_back(refreshes);
    }
    return streams;
}

TEST_P(DisplayedRefreshes, FiguresEqualTheDisplaysLog) {
    const Rate rate = GetParam();
    sim::Display().refreshMilliHz = rate.milliHz;
    sim::Display().firstVblankMicros = 3217;
    // As the benchmark measured under Wine: each event about 0.5 ms after its
    // due time (timer and message), each step's drawing about 0.6 ms; the
    // vertical-blank wait wakes up to 30 us late.
    std::mt19937 random(rate.milliHz);
    const auto between = [&random](uint64_t low, uint64_t high) {
        return std::uniform_int_distribution<uint64_t>(low, high)(random);
    };
    sim::Timing().timerLatencyMicros = [&] { return between(200, 800); };
    sim::Timing().drawingCostMicros = [&](const sim::DrawingEvent& drawing) -> uint64_t {
        const std::string& operation = drawing.operation;
        if (operation == "PaintImage") {
            return between(300, 700);
        }
        if (operation == "DrawText" || operation == "PaintFrame") {
            return between(50, 150);
        }
        return operation == "FillRect" ? between(20, 60) : 0;
    };
    sim::Timing().vblankWakeMicros = [&] { return between(0, 30); };

    sim::Driver driver;
    driver.facts().timeCaps = TIMECAPS{1, 1000000};
    ASSERT_NO_FATAL_FAILURE(RunToTheEndDismissingBoxes(driver, CheckEntry));

    const DisplayTiming& timing = Figures.timing;
    ASSERT_EQ(timing.source, VblankSource::kernelWait);
    ASSERT_TRUE(timing.clock.known);
    EXPECT_NEAR(RefreshRateOf(timing.clock, timing.frequency), rate.milliHz / 1000.0, 1e-4);

    // The clock places every vertical blank of the run to within its precision.
    const VblankClock& clock = timing.clock;
    const uint64_t first = sim::VblankIndexAfter(
        static_cast<uint64_t>((clock.origin - sim::CounterAt(0)) / (timing.frequency / 1000000)));
    double worst = 0.0;
    for (int64_t k = 0; k < (TraceRecords[TraceCount - 1].drawn - clock.origin) / clock.period;
         ++k) {
        const double estimated = (static_cast<double>(clock.origin - sim::CounterAt(0)) +
                                  clock.offset + k * clock.period) /
                                 (timing.frequency / 1000000);
        worst = std::max(worst, std::fabs(estimated - static_cast<double>(sim::VblankMicros(
                                                          first - 1 + static_cast<uint64_t>(k)))));
    }
    EXPECT_LT(worst, kClockPrecisionMicros) << "us between a vertical blank and the clock's";

    // Every run of one content on the log within a stream begins and ends at a
    // refresh from which the figures say a step was shown; a run of one step
    // lasts the refreshes the figures give it.
    const Streams found = StreamRefreshes(timing.clock, timing.frequency);
    const std::vector<std::vector<int64_t>>& streams = found.refreshes;
    // 16 trials of design 1, 24 each of designs 5 and 24, and where the rate
    // fits 8 each of designs 5 and 1 paced by refreshes.
    const uint32_t refreshPacedTrials = rate.fits ? 2 * kRefreshPacedTrials : 0;
    ASSERT_EQ(streams.size(), 64u + refreshPacedTrials);
    EXPECT_LE(found.nearVblank, streams.size() * 24 / 100)
        << "steps completed within the clock's precision of a blank: over 1 %";
    std::vector<std::string> faults;
    uint32_t singleSteps = 0;
    for (const std::vector<int64_t>& r : streams) {
        if (!ContentAt(r[0]).cross || ContentAt(r[0] - 1).cross) {
            faults.push_back("the \"+\" is not first shown at refresh " + std::to_string(r[0]));
        }
        for (uint32_t c = 0; c < 23; ++c) {
            for (int64_t k = r[c] + 1; k < r[c + 1]; ++k) {
                if (Changes(k)) {
                    faults.push_back("step " + std::to_string(c) + " from refresh " +
                                     std::to_string(r[c]) + ": the screen changed at " +
                                     std::to_string(k) + ", before the next step's " +
                                     std::to_string(r[c + 1]) + " (picture " +
                                     std::to_string(ContentAt(k - 1).imageId) + " to " +
                                     std::to_string(ContentAt(k).imageId) + ")");
                }
            }
            if (r[c + 1] > r[c] && Changes(r[c]) && Changes(r[c + 1])) {
                ++singleSteps;
            }
        }
        if (!Changes(r[23])) {
            faults.push_back("the prompt is not first shown at refresh " + std::to_string(r[23]));
        }
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
    EXPECT_GT(singleSteps, 800u) << "too few steps that the log tells apart";

    // Paced by refreshes, every face and mask frame lasts its nominal number of
    // them, and none is missed.
    if (rate.fits) {
        ASSERT_NE(timing.refreshPaced, nullptr);
        EXPECT_EQ(timing.refreshPacedTrials, refreshPacedTrials);
        EXPECT_EQ(timing.missedRefreshes, 0u);
        EXPECT_EQ(Figures.refreshPaced.frames, refreshPacedTrials * 21);
        EXPECT_EQ(Figures.refreshPaced.offFrames, 0u);
        EXPECT_EQ(ShownVerdict(Figures.refreshPaced), Verdict::ok);
        // The "+" and the blank too, though the blank's repaint begins as soon
        // as its vertical blank's wait returns.
        for (uint32_t row = 0; row < Figures.refreshPaced.rowCount; ++row) {
            const ShownRow& r = Figures.refreshPaced.rows[row];
            EXPECT_EQ(r.byRefreshes[r.nominalRefreshes], r.steps)
                << StepKindName(r.kind) << " " << r.nominal << " ms";
        }
    } else {
        EXPECT_EQ(timing.refreshPaced, nullptr);
    }

    // The figures' own counts agree with the refreshes above.
    const ShownFigures& shown = Figures.timerPaced;
    uint32_t steps = 0;
    for (uint32_t row = 0; row < shown.rowCount; ++row) {
        steps += shown.rows[row].steps;
    }
    EXPECT_EQ(steps, 64u * 23u);
    EXPECT_EQ(shown.frames, 64u * 21u);

    // The check's report of the run, for a reader of the test's output.
    char text[8192];
    CheckFacts facts{
        static_cast<int>(rate.milliHz / 1000), 1, 1000000, 96, 96, true, nullptr, &timing};
    TimingFigures trace;
    static double work[kTraceRoom];
    SummariseTrace(TraceRecords, Figures.timerPacedRecords, timing.frequency, work, trace);
    const size_t length = FormatReport(facts, trace, text, sizeof text);
    std::printf("%s\n%.*s\n", rate.name, static_cast<int>(length), text);
}

// With --trigger-port the timing check sends the codes of its blocks: each
// block's code, then per trial its prompt's code and its stand-in key's, the
// trials paced by refreshes included.
TEST(TimingCheckCodes, EveryTrialSendsItsPromptAndKey) {
    sim::SerialPort& port = sim::SerialPorts()[5];
    sim::Display().refreshMilliHz = 100000;
    sim::Driver driver;
    driver.facts().commandLine = "maskface-timingcheck.exe --trigger-port COM5";
    ASSERT_NO_FATAL_FAILURE(RunToTheEndDismissingBoxes(driver, CheckEntry));
    uint32_t prompts = 0;
    uint32_t keys = 0;
    uint32_t blocks = 0;
    for (size_t i = 0; i < port.sent.size(); ++i) {
        const uint8_t code = port.sent[i].value;
        prompts += code >= 21 && code <= 23 ? 1 : 0;
        blocks += code > 100 && code <= 112 ? 1 : 0;
        if (code == 31 || code == 32) {
            ++keys;
            EXPECT_TRUE(i > 0 && port.sent[i - 1].value >= 21 && port.sent[i - 1].value <= 23)
                << "a key's code right after its prompt's, at " << i;
        }
    }
    EXPECT_EQ(prompts, 64u + 2 * kRefreshPacedTrials);
    EXPECT_EQ(keys, prompts);
    EXPECT_EQ(blocks, kTimerPacedBlocks + 2);
    EXPECT_EQ(port.sent.front().value, 101);
}

// The photodiode patch: with every step a square in the top-left corner,
// white with each face frame and black with every other step, in the order
// the trace saw the steps.
TEST(PhotodiodePatch, WhiteWithEachFaceFrameAndBlackOtherwise) {
    sim::Display().refreshMilliHz = 100000;
    StepDrawnHook = DrawPhotodiodePatch;
    sim::Driver driver;
    driver.facts().timeCaps = TIMECAPS{1, 1000000};
    ASSERT_NO_FATAL_FAILURE(RunToTheEndDismissingBoxes(driver, CheckEntry));
    std::vector<COLORREF> patches;
    for (const sim::DrawingEvent& e : sim::DrawingLog()) {
        if (e.operation == "FillRect" && e.rect.left == 0 && e.rect.top == 0 &&
            e.rect.right == kPhotodiodePatchSize && e.rect.bottom == kPhotodiodePatchSize) {
            patches.push_back(e.color);
        }
    }
    ASSERT_EQ(patches.size(), TraceCount);
    uint32_t white = 0;
    for (uint32_t i = 0; i < TraceCount; ++i) {
        const bool face = FrameStepAt(TraceRecords[i].step, 40).action == FrameAction::face;
        EXPECT_EQ(patches[i], face ? 0xFFFFFFu : 0x000000u) << "step " << TraceRecords[i].step;
        white += face ? 1 : 0;
    }
    // Ten face frames in each of the 64 timer-paced and 16 refresh-paced trials.
    EXPECT_EQ(white, 10u * (64 + 2 * kRefreshPacedTrials));
}

// With --trigger-port as well, the patch turns over with each step that
// sends a code and keeps its colour with the others: as many changes of the
// patch as the port took codes of the stream's pictures, each at a step
// whose picture has a code.
TEST(PhotodiodePatch, FlipsWithEachCodeOfAPictureWithATriggerPort) {
    sim::SerialPort& port = sim::SerialPorts()[6];
    port = sim::SerialPort{};
    sim::Display().refreshMilliHz = 100000;
    StepDrawnHook = DrawPhotodiodePatch;
    sim::Driver driver;
    driver.facts().timeCaps = TIMECAPS{1, 1000000};
    driver.facts().commandLine = "maskface-timingcheck.exe --photodiode --trigger-port COM6";
    ASSERT_NO_FATAL_FAILURE(RunToTheEndDismissingBoxes(driver, CheckEntry));
    std::vector<COLORREF> patches;
    for (const sim::DrawingEvent& e : sim::DrawingLog()) {
        if (e.operation == "FillRect" && e.rect.left == 0 && e.rect.top == 0 &&
            e.rect.right == kPhotodiodePatchSize && e.rect.bottom == kPhotodiodePatchSize) {
            patches.push_back(e.color);
        }
    }
    ASSERT_EQ(patches.size(), TraceCount);
    // The codes of the stream's pictures: the "+", the masks, the faces, the prompts.
    uint32_t pictureCodes = 0;
    for (const sim::SentByte& byte : port.sent) {
        pictureCodes += byte.value <= 3 || (byte.value >= 21 && byte.value <= 23) ? 1 : 0;
    }
    uint32_t flips = 0;
    COLORREF before = 0x000000u;
    for (uint32_t i = 0; i < TraceCount; ++i) {
        const FrameAction action = FrameStepAt(TraceRecords[i].step, 40).action;
        ASSERT_TRUE(patches[i] == 0xFFFFFFu || patches[i] == 0x000000u);
        if (patches[i] != before) {
            ++flips;
            EXPECT_NE(action, FrameAction::fixationOff) << "the blank sends no code, at " << i;
        } else {
            EXPECT_NE(action, FrameAction::mask) << "each mask sends a code, at " << i;
        }
        before = patches[i];
    }
    EXPECT_EQ(flips, pictureCodes);
    // Every trial's stream had its codes: a "+" and eleven masks in each of the
    // 64 timer-paced and 16 refresh-paced trials, and some faces.
    EXPECT_GT(pictureCodes, 13u * (64 + 2 * kRefreshPacedTrials));
}

INSTANTIATE_TEST_SUITE_P(Rates, DisplayedRefreshes,
                         ::testing::Values(Rate{60000, "Hz60", false},
                                           Rate{59940, "Hz59_94", false},
                                           Rate{100000, "Hz100", true},
                                           Rate{99980, "Hz99_98", true},
                                           Rate{144000, "Hz144", false}),
                         [](const ::testing::TestParamInfo<Rate>& paramInfo) {
                             return std::string(paramInfo.param.name);
                         });

}  // namespace
