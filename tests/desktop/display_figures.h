// A whole run of condition 2 by the scripted participant on the simulated
// display, with the timer's lateness and the drawing costs measured under
// Wine and a compositor that takes the content at the blank or a delay after
// it: how many refreshes each face and mask frame was on the screen, by kind,
// the stream's length in refreshes, and per block the refreshes the display
// showed off their nominal count beside those the program counted as missed.
// Every check of the scripted participant stays live, and the results file
// must hold exactly what it did. The programs' tests and
// maskface-display-figures (bench/display_figures) both run it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desktop/display_support.h"
#include "desktop/scripted_participant.h"
#include "platform/sim/driver.h"
#include "results/run_provenance.h"
#include "shell/entry.h"
#include "shell/sequencer.h"

namespace display {

// The display of the run.
struct FiguresDisplay {
    uint32_t milliHz = 100000;
    uint64_t compositorDelayMicros =
        0;                     // the compositor takes the content this long after the blank
    bool randomDelay = false;  // or at random from 0 to that, seeded per refresh
};

struct RunFigures {
    bool refused = false;  // the program refused the rate and ran nothing
    FrameCounts counts;
    // Per trial block in script order: refreshes the display showed the
    // pictures off their nominal counts (beyond or short of them), and the
    // refreshes the program counted as missed (the frame-locked program).
    std::vector<uint32_t> shownOffByBlock;
    std::vector<uint32_t> countedByBlock;
    uint32_t countedMissed = 0;
};

// Refreshes by which the trials' pictures, from the "+" to the last mask,
// were shown beyond or short of D x rate / 1000 rounded.
inline uint32_t RefreshesShownOff(const std::vector<std::vector<Picture>>& trials,
                                  uint32_t milliHz) {
    uint32_t off = 0;
    for (const std::vector<Picture>& pictures : trials) {
        for (size_t k = 0; k + 1 < pictures.size(); ++k) {
            const auto shown =
                static_cast<int64_t>(FirstRefreshShowing(pictures[k + 1].completeMicros) -
                                     FirstRefreshShowing(pictures[k].completeMicros));
            const auto nominal = static_cast<int64_t>(RefreshesFor(pictures[k].nominalMs, milliHz));
            off += static_cast<uint32_t>(shown > nominal ? shown - nominal : nominal - shown);
        }
    }
    return off;
}

inline void SetCompositor(const FiguresDisplay& shown) {
    sim::Display().refreshMilliHz = shown.milliHz;
    sim::Display().firstVblankMicros = 4321;
    sim::Display().compositionDelayMicros = shown.randomDelay ? 0 : shown.compositorDelayMicros;
    sim::Display().compositionJitterMicros = shown.randomDelay ? shown.compositorDelayMicros : 0;
    sim::Display().compositionSeed = 2;
}

// alterTiming, where given, changes the costs like Wine's before the start.
inline RunFigures RunConditionTwo(sim::Driver& driver, const FiguresDisplay& shown,
                                  const std::function<void()>& alterTiming = {}) {
    RunFigures figures;
    SetCompositor(shown);
    TimeLikeWine(shown.milliHz);
    if (alterTiming) {
        alterTiming();
    }
    const TempFolder folder("figures");
    driver.setCurrentDirectory(folder.path());
    ResultsRecord expected;
    std::memset(&expected, 0, sizeof expected);
    scripted::ExpectContext(driver.facts(), expected);
    scripted::Participant participant(driver, expected);
    driver.start(ProgramEntry);
    if (driver.openBox() != nullptr) {
        // The frame-locked program's refusal, before anything of a run.
        figures.refused = true;
        driver.dismissBox();
        driver.runUntilExit(1000);
        return figures;
    }

    size_t from = 0;
    const TrialBlockRecord* counted = nullptr;
    scripted::WalkRun(driver, participant, expected, 2, [&] {
        if (blockRecord != nullptr && blockRecord != counted) {
            counted = blockRecord;
            const auto trials = DrawnTrials(*blockRecord, from);
            CountFrames(trials, shown.milliHz, figures.counts);
            figures.shownOffByBlock.push_back(RefreshesShownOff(trials, shown.milliHz));
        }
    });
    expected.endTick = driver.tickCount() + kTickAfterScreen;
    EXPECT_EQ(driver.runUntilExit(60000), 0u);
    EXPECT_EQ(participant.blocksAnswered(), 12u);
    for (size_t b = 0; b < figures.shownOffByBlock.size(); ++b) {
        figures.countedByBlock.push_back(CurrentProvenance.missedRefreshes[b]);
        figures.countedMissed += CurrentProvenance.missedRefreshes[b];
    }

    // The results file holds exactly what the participant did and saw.
    const std::string bin = scripted::ReadFile(folder / "results.bin");
    EXPECT_EQ(bin.size(), sizeof(ResultsRecord));
    if (bin.size() == sizeof(ResultsRecord)) {
        ResultsRecord saved;
        std::memcpy(&saved, bin.data(), sizeof saved);
        participant.expectBlocks(saved);
        // The save step's timer comes up to a millisecond late, as the
        // others do.
        EXPECT_LE(saved.endTick - expected.endTick, 1u) << "the run ended at " << saved.endTick;
        expected.endTick = saved.endTick;
        if constexpr (kFrameLocked) {
            // The run starts once the refresh is measured, over a second.
            EXPECT_GE(saved.startTick - expected.startTick, 1000u);
            EXPECT_LE(saved.startTick - expected.startTick, 1100u);
            expected.startTick = saved.startTick;
        }
        const std::string expectedBin(reinterpret_cast<const char*>(&expected), sizeof expected);
        EXPECT_TRUE(bin == expectedBin) << scripted::FirstDifference(bin, expectedBin);
    }
    return figures;
}

}  // namespace display
