// The frame-locked program on the simulated display, in exact virtual time:
// it refuses the rates whose refreshes do not fit the schedule, before
// anything is written; at 100 and 99.98 Hz, with the timer's lateness and the
// drawing costs of a real PC, every picture of every trial is on the screen
// for its nominal number of refreshes (the display's own log says so),
// whenever in the first half of the refresh the compositor takes the
// content; a drawing that overruns its refresh, or a step that comes too
// late for its vertical blank, is counted as missed, as many as the screen
// shows, and nothing else is; and a vertical-blank wait that fails leaves no
// picture shown for less than its time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content.h"
#include "desktop/block_start.h"
#include "desktop/display_support.h"
#include "platform/sim/driver.h"
#include "results/run_provenance.h"
#include "screens/control_builder.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "temp_folder.h"
#include "trials/block_state.h"
#include "trials/frame_pacing.h"

namespace {

class FrameLockedProgram : public ::testing::Test {
  protected:
    // Starts the program on a display of the rate; it measures the refresh
    // before anything else.
    void start(uint32_t milliHz) {
        sim::Display().refreshMilliHz = milliHz;
        sim::Display().firstVblankMicros = 3217;  // an arbitrary phase
        driver.start(ProgramEntry);
    }

    // Runs design a (1 to 26) in place of the screen that runs now, answers
    // every prompt with its right key 350 ms after it, and dismisses the
    // block's feedback box.
    void runBlock(uint32_t design) {
        record = &BlockDesigns[design - 1];
        StartBlockInPlaceOfScreen(driver, record);
        drawnFrom = sim::DrawingLog().size();
        ASSERT_NE(driver.openBox(), nullptr);
        driver.dismissBox();
        for (;;) {
            ASSERT_TRUE(driver.waitUntil(
                [this] { return responseOpen != 0 || driver.openBox() != nullptr; }, 10000));
            if (driver.openBox() != nullptr) {
                break;
            }
            driver.wait(350);
            const uint32_t t = BlockValue(record->order, trialPos);
            driver.type(BlockValue(record->correctKey, t) == 0 ? "d" : "k");
        }
        ASSERT_EQ(driver.openBox()->caption, "Feedback");
        driver.dismissBox();
    }

    sim::Driver driver;
    const TrialBlockRecord* record = nullptr;
    size_t drawnFrom = 0;  // the drawing log's length at the block's start
};

// ---------------------------------------------------------------------------
// Rates that do not fit.

struct RefusalCase {
    const char* name;
    uint32_t milliHz;
    bool kernelCalls;
    bool compositorClock;
    const char* shows;  // in the box's text
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameLockedRefusal : public FrameLockedProgram,
                           public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FrameLockedRefusal, TellsTheExperimenterAndEndsHavingWrittenNothing) {
    const RefusalCase c = GetParam();
    sim::Display().kernelVblankCalls = c.kernelCalls;
    sim::Display().compositionTiming = c.compositorClock;
    // A run interrupted earlier in this folder: the refusal leaves it for the
    // next start of a program that runs.
    const TempFolder folder("framelocked");
    driver.setCurrentDirectory(folder.path());
    const std::string checkpoint = folder / "results-checkpoint.bin";
    {
        FILE* file = std::fopen(checkpoint.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::vector<char> bytes(18030, 1);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    start(c.milliHz);

    const sim::MessageBoxRecord* box = driver.openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->caption, "maskface-framelocked");
    EXPECT_NE(box->text.find(c.shows), std::string::npos) << box->text;
    EXPECT_NE(box->text.find("maskface.exe (deltakerprogrammet)"), std::string::npos);
    EXPECT_EQ(driver.mainWindow(), nullptr) << "no screen before the box";
    driver.dismissBox();
    EXPECT_EQ(driver.runUntilExit(1000), 1u);

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(driver.currentDirectory())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"results-checkpoint.bin"});
    EXPECT_EQ(std::filesystem::file_size(checkpoint), 18030u);
}

constexpr char kWorkingRates[] = "Frekvenser som virker: 50, 100, 150, 200 Hz";
constexpr char kNoVblank[] = "finner ikke skjermens vertikale blanking";

INSTANTIATE_TEST_SUITE_P(
    Rates, FrameLockedRefusal,
    ::testing::Values(RefusalCase{"At60Hz", 60000, true, true, "60,00 Hz (m\345lt)"},
                      RefusalCase{"At59_94Hz", 59940, true, true, "59,94 Hz (m\345lt)"},
                      RefusalCase{"At75Hz", 75000, true, true, "75,00 Hz"},
                      RefusalCase{"At120Hz", 120000, true, true, "120,00 Hz"},
                      RefusalCase{"At144Hz", 144000, true, true, kWorkingRates},
                      // As under Wine 8: no kernel wait, the compositor's clock at 60 Hz.
                      RefusalCase{"CompositorClockAt60Hz", 60000, false, true, "60,00 Hz"},
                      RefusalCase{"NoVerticalBlankAt100Hz", 100000, false, false, kNoVblank}),
    [](const ::testing::TestParamInfo<RefusalCase>& paramInfo) { return paramInfo.param.name; });

// ---------------------------------------------------------------------------
// Rates that fit: every picture for its refreshes, read from the display.

struct PacedCase {
    const char* name;
    uint32_t milliHz;
    uint32_t design;
    bool kernelCalls;
    uint64_t compositorDelayMicros =
        0;  // the compositor takes the content this long after the blank
    uint64_t compositorJitterMicros = 0;  // plus 0 to this at random
};

void PrintTo(const PacedCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameLockedPacing : public FrameLockedProgram,
                          public ::testing::WithParamInterface<PacedCase> {};

TEST_P(FrameLockedPacing, EveryPictureLastsItsRefreshesOnTheScreen) {
    const PacedCase c = GetParam();
    sim::Display().kernelVblankCalls = c.kernelCalls;
    sim::Display().compositionDelayMicros = c.compositorDelayMicros;
    sim::Display().compositionJitterMicros = c.compositorJitterMicros;
    sim::Display().compositionSeed = c.design;
    display::TimeLikeWine(c.design);
    start(c.milliHz);
    ASSERT_EQ(driver.openBox(), nullptr) << driver.openBox()->text;
    runBlock(c.design);

    const auto trials = display::DrawnTrials(*record, drawnFrom);
    ASSERT_EQ(trials.size(), BlockAreaTrialCount(c.design));
    for (size_t p = 0; p < trials.size(); ++p) {
        SCOPED_TRACE("trial position " + std::to_string(p));
        const std::vector<display::Picture>& pictures = trials[p];
        // What the screen must show from the "+" on, refresh by refresh.
        std::vector<sim::ScreenContent> expected;
        for (size_t k = 0; k + 1 < pictures.size(); ++k) {
            expected.insert(expected.end(), RefreshesFor(pictures[k].nominalMs, c.milliHz),
                            pictures[k].content);
        }
        // The stream from the "+" to the prompt: 160 refreshes at 100 Hz.
        EXPECT_EQ(expected.size(), RefreshesFor(1600, c.milliHz));
        expected.push_back(pictures.back().content);
        const uint64_t first = display::FirstRefreshShowing(pictures.front().completeMicros);
        const std::vector<sim::ScreenContent> shown = display::ShownFrom(first, expected.size());
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t r = 0; r < expected.size(); ++r) {
            ASSERT_EQ(shown[r], expected[r]) << "refresh " << r << " of the trial";
        }
    }
    EXPECT_EQ(MissedRefreshesInBlock, 0u);
    EXPECT_EQ(CurrentProvenance.frameLocked, 1u);
    EXPECT_EQ(CurrentProvenance.missedRefreshes[0], 0u);
    // Measured over a second of vertical blanks whose wakes come up to
    // 0.22 ms late.
    EXPECT_NEAR(CurrentProvenance.refreshMilliHz, c.milliHz, c.milliHz / 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, FrameLockedPacing,
    ::testing::Values(PacedCase{"Faces80At100Hz", 100000, 1, true},
                      PacedCase{"Faces40At100Hz", 100000, 5, true},
                      PacedCase{"HiddenFacesAt100Hz", 100000, 6, true},
                      PacedCase{"Faces80At99_98Hz", 99980, 1, true},
                      PacedCase{"Faces40At99_98Hz", 99980, 5, true},
                      PacedCase{"Faces40At200Hz", 200000, 5, true},
                      // The compositor's clock where the kernel's wait is missing.
                      PacedCase{"CompositorClockAt100Hz", 100000, 5, false},
                      // A compositor that takes the content after the blank:
                      // up to half a refresh less the drawing.
                      PacedCase{"CompositorAfter0_7msAt100Hz", 100000, 5, true, 700},
                      PacedCase{"CompositorAfter2msAt100Hz", 100000, 1, true, 2000},
                      PacedCase{"CompositorAfter4msAt100Hz", 100000, 6, true, 4000},
                      PacedCase{"CompositorAfter0To1msAt100Hz", 100000, 5, true, 0, 1000},
                      PacedCase{"CompositorAfter0To4msAt99_98Hz", 99980, 1, true, 0, 4000},
                      PacedCase{"CompositorAfter1_5msAt200Hz", 200000, 5, true, 1500},
                      PacedCase{"CompositorClockAfter3msAt100Hz", 100000, 5, false, 3000}),
    [](const ::testing::TestParamInfo<PacedCase>& paramInfo) { return paramInfo.param.name; });

// ---------------------------------------------------------------------------
// Missed refreshes: counted as the screen shows them.

struct MissCase {
    const char* name;
    uint32_t milliHz;
    uint64_t paintMicros;        // every picture takes this long to paint (0: as under Wine)
    uint64_t faceDrawingMicros;  // the first three face pictures take this long (0: as the others)
    uint64_t lateTimerMicros;    // the timer's 50th and 90th events come this late (0: not)
    uint64_t lateWakeMicros;     // the 300th, 400th and 500th vertical-blank waits wake this late
    bool misses;                 // whether the screen shows any picture off its refreshes
};

void PrintTo(const MissCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameLockedMisses : public FrameLockedProgram,
                          public ::testing::WithParamInterface<MissCase> {};

TEST_P(FrameLockedMisses, EachRefreshTheScreenMissedIsCountedAndNothingElse) {
    const MissCase c = GetParam();
    display::TimeLikeWine(7);
    const auto normalCost = sim::Timing().drawingCostMicros;
    const auto normalLatency = sim::Timing().timerLatencyMicros;
    const auto normalWake = sim::Timing().vblankWakeMicros;
    static uint32_t slowFaces = 0;
    static uint32_t events = 0;
    static uint32_t wakes = 0;
    sim::Timing().drawingCostMicros = [normalCost, c](const sim::DrawingEvent& drawing) {
        if (drawing.operation == "PaintImage" && display::IsFace(drawing.resourceId) &&
            c.faceDrawingMicros != 0 && slowFaces < 3) {
            ++slowFaces;
            return c.faceDrawingMicros;
        }
        if (drawing.operation == "PaintImage" && c.paintMicros != 0) {
            return c.paintMicros;
        }
        return normalCost(drawing);
    };
    sim::Timing().timerLatencyMicros = [normalLatency, c] {
        ++events;
        return (events == 50 || events == 90) && c.lateTimerMicros != 0 ? c.lateTimerMicros
                                                                        : normalLatency();
    };
    sim::Timing().vblankWakeMicros = [normalWake, c] {
        ++wakes;
        return (wakes == 300 || wakes == 400 || wakes == 500) && c.lateWakeMicros != 0
                   ? c.lateWakeMicros
                   : normalWake();
    };
    start(c.milliHz);
    ASSERT_EQ(driver.openBox(), nullptr) << driver.openBox()->text;
    runBlock(5);

    // The screen's truth: refreshes shown beyond or short of the nominal.
    uint32_t offBy = 0;
    uint32_t shortened = 0;
    for (const std::vector<display::Picture>& pictures : display::DrawnTrials(*record, drawnFrom)) {
        for (size_t k = 0; k + 1 < pictures.size(); ++k) {
            const auto shown =
                static_cast<int64_t>(display::FirstRefreshShowing(pictures[k + 1].completeMicros) -
                                     display::FirstRefreshShowing(pictures[k].completeMicros));
            const auto nominal =
                static_cast<int64_t>(RefreshesFor(pictures[k].nominalMs, c.milliHz));
            offBy += static_cast<uint32_t>(shown > nominal ? shown - nominal : nominal - shown);
            shortened += shown < nominal ? 1 : 0;
        }
    }
    std::printf(
        "%s: the display showed %u refreshes off, %u pictures short; %u counted as missed\n",
        c.name, offBy, shortened, MissedRefreshesInBlock);
    EXPECT_EQ(offBy > 0, c.misses) << offBy << " refreshes off";
    EXPECT_EQ(MissedRefreshesInBlock, offBy);
    EXPECT_EQ(CurrentProvenance.missedRefreshes[0], offBy);
    // A late step counts from where it showed: the picture before it is
    // shown longer, none shorter.
    EXPECT_EQ(shortened, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FrameLockedMisses,
    ::testing::Values(
        MissCase{"DrawingOverrunsItsRefresh", 100000, 0, 12000, 0, 0, true},
        MissCase{"StepComesTooLateForItsVerticalBlank", 100000, 0, 500, 9000, 0, true},
        // 3.6 ms paints at 200 Hz: a wake 2 ms late leaves the
        // drawing to end after the next vertical blank.
        MissCase{"WaitWakesLateAndTheDrawingEndsAfterTheBlank", 200000, 3600, 0, 0, 2000, true},
        // A wake 3 ms late at 100 Hz: the drawing still ends in time.
        MissCase{"WaitWakesLateAndTheDrawingEndsInTime", 100000, 0, 0, 0, 3000, false},
        // 9 ms face drawings at 100 Hz: the first, begun half a
        // refresh in, misses; the others begin earlier and end in
        // time.
        MissCase{"LongDrawingsThatEndInTime", 100000, 0, 9000, 0, 0, true}),
    [](const ::testing::TestParamInfo<MissCase>& paramInfo) { return paramInfo.param.name; });

// ---------------------------------------------------------------------------
// The display's wait failing in the middle of a block (the adapter stopped or
// the display reset): the compositor's clock tells the vertical blanks where
// it answers; where it does not, each step is held a refresh on the measured
// clock's prediction and counted, so that nothing is shown for less than its
// time; once the display is back the adapter is opened again.

struct FailedWaitCase {
    const char* name;
    bool compositorClock;
    uint64_t backAfterMicros;  // the adapter can be opened again this long after the reset
};

void PrintTo(const FailedWaitCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameLockedFailedWait : public FrameLockedProgram,
                              public ::testing::WithParamInterface<FailedWaitCase> {};

TEST_P(FrameLockedFailedWait, NothingIsShownForLessThanItsTimeAndOnlyUnconfirmedStepsCount) {
    const FailedWaitCase c = GetParam();
    display::TimeLikeWine(5);
    sim::Display().compositionTiming = c.compositorClock;
    start(100000);
    ASSERT_EQ(driver.openBox(), nullptr);
    const uint64_t reset = sim::NowMicros() + 30000000;
    sim::Display().kernelWaitFailsFromMicros = reset;
    if (c.backAfterMicros != UINT64_MAX) {
        sim::Display().adapterReopensFromMicros = reset + c.backAfterMicros;
    }
    runBlock(5);

    // Trials that begin a second after the steps are confirmed again are
    // frame-exact once more.
    uint64_t confirmedAgain = UINT64_MAX;
    if (c.compositorClock) {
        confirmedAgain = reset;
    } else if (c.backAfterMicros != UINT64_MAX) {
        confirmedAgain = reset + c.backAfterMicros;
    }
    const uint64_t exactAgain =
        confirmedAgain == UINT64_MAX ? UINT64_MAX : confirmedAgain + 1000000;
    const auto trials = display::DrawnTrials(*record, drawnFrom);
    ASSERT_EQ(trials.size(), BlockAreaTrialCount(5));
    uint32_t trialsUnconfirmed = 0;
    uint32_t trialsConfirmedAfter = 0;
    uint32_t offBy = 0;
    for (size_t p = 0; p < trials.size(); ++p) {
        SCOPED_TRACE("trial position " + std::to_string(p));
        const std::vector<display::Picture>& pictures = trials[p];
        const uint64_t begins = pictures.front().completeMicros;
        const uint64_t ends = pictures.back().completeMicros;
        for (size_t k = 0; k + 1 < pictures.size(); ++k) {
            const uint64_t shown = display::FirstRefreshShowing(pictures[k + 1].completeMicros) -
                                   display::FirstRefreshShowing(pictures[k].completeMicros);
            const uint64_t nominal = RefreshesFor(pictures[k].nominalMs, 100000);
            EXPECT_GE(shown, nominal) << "picture " << k;
            offBy += static_cast<uint32_t>(shown - nominal);
            if (ends < reset || begins > exactAgain) {
                EXPECT_EQ(shown, nominal) << "picture " << k << " of a confirmed trial";
            }
        }
        if (begins >= reset && ends < confirmedAgain) {
            ++trialsUnconfirmed;
        }
        if (begins >= reset && begins > exactAgain) {
            ++trialsConfirmedAfter;
        }
    }
    std::printf(
        "%s: %u trials unconfirmed, the display showed %u refreshes beyond the nominal; %u counted "
        "as missed\n",
        c.name, trialsUnconfirmed, offBy, MissedRefreshesInBlock);
    if (c.compositorClock) {
        EXPECT_EQ(MissedRefreshesInBlock, 0u) << "the compositor's clock confirms every step";
        EXPECT_EQ(offBy, 0u);
    } else {
        EXPECT_GE(trialsUnconfirmed, 3u) << "the wait failed in the middle of the block";
        // Each unconfirmed step counts once: 24 per trial.
        EXPECT_GE(MissedRefreshesInBlock, 24u * trialsUnconfirmed);
        EXPECT_LE(MissedRefreshesInBlock, 24u * (trialsUnconfirmed + 2));
    }
    if (c.backAfterMicros != UINT64_MAX) {
        EXPECT_GT(trialsConfirmedAfter, 3u) << "the adapter was opened again";
    }
    EXPECT_EQ(CurrentProvenance.missedRefreshes[0], MissedRefreshesInBlock);
}

INSTANTIATE_TEST_SUITE_P(
    Resets, FrameLockedFailedWait,
    ::testing::Values(FailedWaitCase{"CompositorClockStandsIn", true, UINT64_MAX},
                      FailedWaitCase{"NeitherAnswers", false, UINT64_MAX},
                      FailedWaitCase{"DisplayBackAfter15s", false, 15000000}),
    [](const ::testing::TestParamInfo<FailedWaitCase>& paramInfo) { return paramInfo.param.name; });

// ---------------------------------------------------------------------------
// The compositor's own count: where its compositions miss their deadline, the
// screen repeats a frame the program drew in time, which only the compositor
// can tell; its missed and dropped frames over the block go into the session
// log's record.

TEST_F(FrameLockedProgram, TheCompositorsMissedAndDroppedFramesOfTheBlockAreNoted) {
    display::TimeLikeWine(5);
    // 0 to 1.2 ms after the blank against a 1 ms deadline: one composition in
    // six misses its refresh.
    sim::Display().compositionJitterMicros = 1200;
    sim::Display().compositionDeadlineMicros = 1000;
    sim::Display().compositionSeed = 3;
    start(100000);
    ASSERT_EQ(driver.openBox(), nullptr);
    const uint64_t missedBefore = sim::CompositionsMissed();
    const uint64_t droppedBefore = sim::FramesDropped();
    runBlock(5);
    const uint64_t missed = sim::CompositionsMissed() - missedBefore;
    const uint64_t dropped = sim::FramesDropped() - droppedBefore;
    EXPECT_GT(missed, 100u);
    EXPECT_GT(dropped, 0u);
    ASSERT_EQ(CurrentProvenance.compositorCounted[0], 1u);
    // Counted from the block's start to its end, in the block's column; the
    // instructions' box before it and the feedback box after it are outside.
    EXPECT_LE(CurrentProvenance.compositorMissed[0], missed);
    EXPECT_GT(CurrentProvenance.compositorMissed[0], missed * 9 / 10);
    EXPECT_LE(CurrentProvenance.compositorDropped[0], dropped);
    EXPECT_EQ(CurrentProvenance.compositorCounted[1], 0u);
}

}  // namespace
