// A whole run of condition 2 by the scripted participant on the simulated
// display, with the timer's lateness and the drawing costs measured under
// Wine: how many refreshes each face and mask frame was on the screen, by
// kind, and the stream's length in refreshes. Figures for the notes, printed;
// the program's own test asserts only what is exact on the virtual clock.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "desktop/display_support.h"
#include "desktop/scripted_participant.h"
#include "platform/sim/driver.h"
#include "shell/entry.h"

namespace display {

inline FrameCounts RunConditionTwoAt(sim::Driver& driver, uint32_t milliHz, const char* program) {
    sim::Display().refreshMilliHz = milliHz;
    sim::Display().firstVblankMicros = 4321;
    TimeLikeWine(milliHz);
    ResultsRecord expected;
    std::memset(&expected, 0, sizeof expected);
    scripted::Participant participant(driver, expected);
    driver.start(ProgramEntry);

    FrameCounts counts;
    size_t from = 0;
    const TrialBlockRecord* counted = nullptr;
    {
        // The scripted participant expects each reaction time to the
        // millisecond from the moment it saw the prompt; with drawing that
        // takes time that moment can lie a millisecond after the onset the
        // program takes. Those expectations are not what these runs are for.
        ::testing::TestPartResultArray ignored;
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &ignored);
        scripted::WalkRun(driver, participant, expected, 2, [&] {
            if (blockRecord != nullptr && blockRecord != counted) {
                counted = blockRecord;
                CountFrames(DrawnTrials(*blockRecord, from), milliHz, counts);
            }
        });
        driver.runUntilExit(60000);
    }
    std::printf("%s at %u.%03u Hz, condition 2, %zu blocks:\n%s", program, milliHz / 1000,
                milliHz % 1000, participant.blocksAnswered(), DescribeCounts(counts).c_str());
    return counts;
}

}  // namespace display
