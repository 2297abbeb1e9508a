// The frame schedule of one trial and the scoring of keys, as plain values.
#include "trials/frame_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trials/scoring.h"

namespace {

// Mask and face alternate in pairs that last 100 ms together, so the face duration shifts time
// between the two without moving the prompt.
TEST(FrameSchedule, StepsAndDelaysForBothFaceDurations) {
    for (uint32_t d : {80u, 40u}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(FrameStepAt(0, d).action, FrameAction::fixationOn);
        EXPECT_EQ(FrameStepAt(0, d).delay, 400u);
        EXPECT_EQ(FrameStepAt(1, d).action, FrameAction::fixationOff);
        EXPECT_EQ(FrameStepAt(1, d).delay, 100u);
        for (uint32_t step = 2; step <= 21; ++step) {
            const FrameStep s = FrameStepAt(step, d);
            EXPECT_EQ(s.action, step % 2 == 0 ? FrameAction::mask : FrameAction::face) << step;
            // The mask takes what the face leaves of 100 ms: 20 ms beside an 80 ms face, 60 ms
            // beside a 40 ms one.
            EXPECT_EQ(s.delay, step % 2 == 0 ? 100 - d : d) << step;
        }
        // No face follows the last mask, so it keeps the full 100 ms whatever the face duration.
        EXPECT_EQ(FrameStepAt(22, d).action, FrameAction::mask);
        EXPECT_EQ(FrameStepAt(22, d).delay, 100u);
        EXPECT_EQ(FrameStepAt(23, d).action, FrameAction::prompt);
        EXPECT_EQ(FrameStepAt(23, d).delay, 0u);
        uint32_t toPrompt = 0;
        // Steps 0 to 22 add up to 400 + 100 for the fixation, ten pairs of 100 and the last mask's
        // 100, which is 1600 for both durations.
        for (uint32_t step = 0; step < 23; ++step) {
            toPrompt += FrameStepAt(step, d).delay;
        }
        EXPECT_EQ(toPrompt, 1600u);
    }
}

TEST(FrameSchedule, MasksAlternate1004And1002) {
    // MaskBitmaps entry 4 is 1004, entry 2 is 1002; the step count includes the step.
    std::vector<uint32_t> entries;
    // Eleven masks surround the ten faces, so the alternation begins and ends on the same entry:
    // step 2 is asked for as count 3 and gives 4, step 4 as count 5 and gives 2.
    for (uint32_t step = 2; step <= 22; step += 2) {
        entries.push_back(MaskEntryAt(step + 1, 4));
    }
    EXPECT_EQ(entries, (std::vector<uint32_t>{4, 2, 4, 2, 4, 2, 4, 2, 4, 2, 4}));
}

// Hidden frames are taken from the start of the sequence. With h hidden, the first face to show is
// at step 3 + 2h: 5 hidden give step 13, and 9 give step 21, the last face.
TEST(FrameSchedule, FaceShowsInTheLastTenMinusHiddenFaceFrames) {
    struct {
        uint32_t hidden;
        uint32_t firstShowingStep;
    } const cases[] = {{0, 3}, {5, 13}, {9, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden);
        uint32_t shown = 0;
        for (uint32_t step = 3; step <= 21; step += 2) {
            // As with the masks, the count passed already includes the current step, hence the
            // plus one; passing the bare step would shift the boundary.
            const bool shows = FaceFrameShows(step + 1, c.hidden);
            EXPECT_EQ(shows, step >= c.firstShowingStep) << step;
            shown += shows ? 1 : 0;
        }
        EXPECT_EQ(shown, 10 - c.hidden);
    }
}

// Off nominal means one thing everywhere: shown for another number of
// refreshes than the duration's whole number, or a duration that is no whole
// number of refreshes at the rate, whatever it was shown for.
TEST(FrameSchedule, OffNominalIsAnyCountButTheWholeNumberOfRefreshes) {
    // The exact count is ms times milliHz divided by 1,000,000: 40 ms at 100000 mHz is 4
    // refreshes. The rate is in millihertz so that rates such as 99.98 Hz stay integers.
    struct Case {
        uint32_t ms;
        uint32_t milliHz;
        uint64_t shown;
        bool off;
    } const cases[] = {
        {40, 100000, 4, false}, {40, 100000, 5, true},
        {40, 100000, 3, true},  {40, 99980, 4, false},  // 3.9992 refreshes: whole within 0.5 %
        {40, 60000, 2, true},   {40, 60000, 3, true},   // 2.4 refreshes: no count is nominal
        {100, 60000, 6, false}, {100, 60000, 7, true},
        {20, 200000, 4, false}, {20, 75000, 1, true},  // 1.5 refreshes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ms) + " ms at " + std::to_string(c.milliHz) + " mHz shown " +
                     std::to_string(c.shown));
        EXPECT_EQ(OffNominal(c.shown, c.ms, c.milliHz), c.off);
    }
    // Zero means that the duration has no nominal count, here 2.4 refreshes. The 80 ms case is
    // 7.9984 refreshes, close enough to count as 8.
    EXPECT_EQ(NominalRefreshes(40, 60000), 0u);
    EXPECT_EQ(NominalRefreshes(80, 99980), 8u);
}

TEST(Scoring, KeysFromCharacters) {
    // "$" and "+" share their low five bits with "D" and "K", so ignoring case must not drop more
    // than the case bit. The last two codes have bits above the low byte, which are ignored: 0x144
    // ends in 44, "D", and 0x16B in 6B, "k".
    struct {
        uint32_t character;
        uint32_t key;
    } const cases[] = {
        {'d', kKeyD},  {'D', kKeyD},  {'k', kKeyK},  {'K', kKeyK},   {'x', kNoKey},
        {' ', kNoKey}, {'$', kNoKey}, {'+', kNoKey}, {0x144, kKeyD}, {0x16B, kKeyK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.character);
        EXPECT_EQ(KeyOfCharacter(c.character), c.key);
    }
}

TEST(Scoring, OutcomeOfAKey) {
    // A key is first if nothing was answered before, and correct if it equals the expected key. It
    // closes the trial if it is correct or if the block gives no feedback, so with feedback a
    // wrong key leaves the trial waiting for the correction.
    struct {
        bool answered;
        uint32_t key;
        uint32_t correctKey;
        bool feedback;
        bool first;
        bool correct;
        bool closes;
    } const cases[] = {
        {false, kKeyD, kKeyD, true, true, true, true},
        {false, kKeyK, kKeyD, true, true, false, false},  // the "X", the trial stays open
        {false, kKeyK, kKeyD, false, true, false, true},  // no feedback: closes at once
        {true, kKeyK, kKeyD, true, false, false, false},  // a second wrong key
        {true, kKeyD, kKeyD, true, false, true, true},    // the correction
    };
    for (const auto& c : cases) {
        const KeyOutcome o = ScoreKey(c.answered, c.key, c.correctKey, c.feedback);
        EXPECT_EQ(o.first, c.first);
        EXPECT_EQ(o.correct, c.correct);
        EXPECT_EQ(o.closes, c.closes);
    }
}

TEST(Scoring, BlockFiguresTruncateAndDoNotOverflow) {
    // 12 of 16 is exactly 75 percent, but 9000 / 16 is 562.5 and must drop to 562; likewise 2 of 3
    // gives 66, not 67.
    EXPECT_EQ(BlockFiguresOf(9000, 16, 12).percentCorrect, 75u);
    EXPECT_EQ(BlockFiguresOf(9000, 16, 12).meanRt, 562u);
    EXPECT_EQ(BlockFiguresOf(0, 3, 2).percentCorrect, 66u);
    // 50,000,000 times 100 is 5,000,000,000, beyond 32 bits, so the percentage needs a wider
    // intermediate value.
    EXPECT_EQ(BlockFiguresOf(0, 50000000, 50000000).percentCorrect, 100u);
}

}  // namespace
