// The timing check's figures of what the display showed, against the
// simulated display's own log of each refresh: the trial engine with the
// timing trace runs blocks of the experiment's designs between the check's
// vertical-blank waits, with timer lateness and drawing costs like those the
// benchmark measured under Wine, at rates that fit the schedule and rates
// that do not.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "content/content.h"
#include "display_check.h"
#include "platform/sim/driver.h"
#include "shell/entry.h"
#include "shell/sequencer.h"
#include "timing_figures.h"
#include "timing_run.h"
#include "trials/trace_recorder.h"

namespace {

DisplayCheck Figures;

void BeginRun() {
    TimingBlocksWanted = 3;
    AnswerPromptsAtOnce();
    ArmSequencerTick(kTickAtStart);
}

void Summarise() {
    SummariseDisplay(TraceRecords, TraceCount, 3, Figures);
    ArmSequencerTick(kTickAtStart);
}

constexpr ScreenEntry Block(uint32_t area) {
    return {RunTimingBlock, &BlockDesigns[area - 1]};
}

// The timing check's blocks (80 and 40 ms faces) with its vertical-blank
// waits around them.
const ScreenEntry kScript[] = {
    {BeginRun, nullptr},
    {NoteVblanksStep, nullptr},
    Block(1),
    {NoteVblanksStep, nullptr},
    Block(5),
    {NoteVblanksStep, nullptr},
    Block(24),
    {NoteVblanksStep, nullptr},
    {Summarise, nullptr},
    {CloseStep, nullptr},
    {nullptr, nullptr},
};

}  // namespace

const ScreenEntry* const ConditionTable[kConditionCount + 2] = {
    kScript, kScript, kScript, kScript, kScript, kScript, kScript, nullptr,
};

uint32_t DesignAreaAt(uint32_t, uint32_t) {
    return 1;
}

namespace {

struct Rate {
    uint32_t milliHz;
    const char* name;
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
// The display's clock and its drawings run in whole microseconds, so a
// drawing can end at a vertical blank's very microsecond, which the display
// takes at the next blank. The clock the check fits to the waits is exact to
// a fraction of a microsecond and may put such a drawing on either side of
// the blank: there alone the display's answer stands, and they are counted.
struct Streams {
    std::vector<std::vector<int64_t>> refreshes;
    uint32_t atVblank = 0;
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
            const uint64_t next = sim::VblankIndexAfter(micros(from));
            if (next > 0 && sim::VblankMicros(next - 1) == micros(from)) {
                ++streams.atVblank;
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
    driver.start(ProgramEntry);
    while (!driver.exited()) {
        if (driver.openBox() != nullptr) {
            driver.dismissBox();
        } else {
            ASSERT_TRUE(driver.waitUntil(
                [&driver] { return driver.openBox() != nullptr || driver.exited(); }, 600000))
                << "the run stopped";
        }
    }

    const DisplayTiming& timing = Figures.timing;
    ASSERT_EQ(timing.source, VblankSource::kernelWait);
    ASSERT_TRUE(timing.clock.known);
    EXPECT_NEAR(RefreshRateOf(timing.clock, timing.frequency), rate.milliHz / 1000.0, 1e-4);

    // Every run of one content on the log within a stream begins and ends at a
    // refresh from which the figures say a step was shown; a run of one step
    // lasts the refreshes the figures give it.
    const Streams found = StreamRefreshes(timing.clock, timing.frequency);
    const std::vector<std::vector<int64_t>>& streams = found.refreshes;
    ASSERT_EQ(streams.size(), 64u);  // 16 trials of design 1, 24 each of designs 5 and 24
    EXPECT_LE(found.atVblank, 3u) << "steps drawn at a vertical blank's microsecond";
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
    SummariseTrace(TraceRecords, TraceCount, timing.frequency, work, trace);
    const size_t length = FormatReport(facts, trace, text, sizeof text);
    std::printf("%s\n%.*s\n", rate.name, static_cast<int>(length), text);
}

INSTANTIATE_TEST_SUITE_P(Rates, DisplayedRefreshes,
                         ::testing::Values(Rate{60000, "Hz60"}, Rate{59940, "Hz59_94"},
                                           Rate{100000, "Hz100"}, Rate{99980, "Hz99_98"},
                                           Rate{144000, "Hz144"}),
                         [](const ::testing::TestParamInfo<Rate>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
