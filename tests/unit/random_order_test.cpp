// The random generator, its start value and the order of a block's trials,
// against the worked examples of the generator and the shuffle.
#include "trials/random_order.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/sim_internal.h"
#include "results/results_record.h"

namespace {

// Entries are 32-bit values four bytes apart from the slot. A count of n + 1 also takes in the
// entry after a block's last trial.
std::vector<uint32_t> ReadArray(ResultsSlot slot, uint32_t count) {
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < count; ++i) {
        values.push_back(ReadResultsU32(slot + 4 * i));
    }
    return values;
}

// Each state is the one before times 16807, modulo 2^31 - 1, and a draw is the new state modulo
// the limit: 1144108930 steps to 470211272, so a draw below 10 gives 2.
TEST(RandomOrder, GeneratorStatesFromOne) {
    RandomState = 1;
    for (uint32_t expected : {16807u, 282475249u, 1622650073u, 984943658u, 1144108930u}) {
        // Below 2^32 - 1 the draw is the state itself.
        EXPECT_EQ(RandomBelow(0xFFFFFFFF), expected);
        EXPECT_EQ(RandomState, expected);
    }
    RandomState = 1144108930;
    EXPECT_EQ(RandomBelow(10), NextRandomState(1144108930) % 10);
}

struct MixCase {
    int32_t x;
    int32_t y;
    uint32_t tick;
    uint32_t mixed;
};

// The mix is a 32-bit sum that wraps: x with its bytes reversed, y rotated left by 12 bits, and
// the tick. For 100, 200, 1000 that is 0x64000000 + 0x000C8000 + 0x3E8 = 0x640C83E8.
TEST(RandomOrder, StartValueMixesCursorAndTick) {
    const MixCase cases[] = {
        {100, 200, 1000, 1678541800},                          // 0x640C83E8
        {0x12345678, 0, 0, 0x78563412},                        // byteswap of x
        {0, static_cast<int32_t>(0xFFF00001), 0, 0x00001FFF},  // top bits come round
        {-1, -1, 0, 0xFFFFFFFE},  // negative coordinates as their patterns
        {0, 0, 0xFFFFFFFF, 0xFFFFFFFF},
        {0x01000000, 0, 0xFFFFFFFF, 0},  // wraps around
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.mixed);
        EXPECT_EQ(MixStartValue(c.x, c.y, c.tick), c.mixed);
    }
}

TEST(RandomOrder, StartValueComesFromCursorAndTickThenOneAdvance) {
    sim::Facts().cursor = POINT{100, 200};
    // Offset by the simulated time already passed, so that the tick reads 1000 whatever ran
    // before.
    sim::Facts().startTick = 1000 - static_cast<uint32_t>(sim::Now());
    SeedRandom();
    // The first row's mix stepped once: 1678541800 * 16807 modulo 2^31 - 1.
    EXPECT_EQ(RandomState, 1906845608u);
}

TEST(RandomOrder, MixOfZeroOrTheModulusLeavesTheGeneratorAtZero) {
    // These are the only multiples of the modulus that 32 bits hold; twice it is 0xFFFFFFFE.
    for (uint32_t mixed : {0u, kRandomModulus, 2 * kRandomModulus}) {
        EXPECT_EQ(NextRandomState(mixed), 0u);
    }
    // Zero times the multiplier stays zero, so the generator never leaves this state.
    RandomState = 0;
    EXPECT_EQ(RandomBelow(8), 0u);
    EXPECT_EQ(RandomState, 0u);
}

struct ShuffleCase {
    uint32_t start;
    std::vector<uint32_t> order;
    // The state afterwards, which also shows a draw too many or too few when the order happens to
    // match.
    uint32_t end;
};

TEST(RandomOrder, ShuffleOfSixteenTrials) {
    const ShuffleCase cases[] = {
        // Every draw 0: nothing moves, the halves are interleaved from their ends.
        {0, {7, 15, 6, 14, 5, 13, 4, 12, 3, 11, 2, 10, 1, 9, 0, 8, 16}, 0},
        {1, {3, 9, 7, 10, 1, 11, 2, 12, 0, 13, 4, 8, 6, 14, 5, 15, 16}, 641173136},
    };
    const ResultsSlot order = BlockArraySlot(1, BlockArray::order);
    const ResultsSlot keys = BlockArraySlot(1, BlockArray::correctKey);
    for (const ShuffleCase& c : cases) {
        SCOPED_TRACE(c.start);
        RandomState = c.start;
        ShuffleTrials(16, order, keys);
        EXPECT_EQ(ReadArray(order, 17), c.order);
        EXPECT_EQ(RandomState, c.end);
    }
}

// Keys belong to trial numbers, not to positions in the order, so they are the same whatever is
// drawn: for 16 trials, 0-3 and 8-11 get 0, 4-7 and 12-15 get 1.
TEST(RandomOrder, CorrectKeysFollowTheQuartersAndLeaveEntryN) {
    const std::vector<uint32_t> keys16 = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1};
    const std::vector<uint32_t> keys24 = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1,
                                          0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    struct {
        uint32_t area;
        uint32_t n;
        const std::vector<uint32_t>& keys;
    } const cases[] = {{1, 16, keys16}, {5, 24, keys24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const ResultsSlot keys = BlockArraySlot(c.area, BlockArray::correctKey);
        // A marker after the last key: the order array gets n written there, the key array must
        // not.
        WriteResultsU32(keys + 4 * c.n, 77);
        RandomState = 12345;
        ShuffleTrials(c.n, BlockArraySlot(c.area, BlockArray::order), keys);
        EXPECT_EQ(ReadArray(keys, c.n), c.keys);
        EXPECT_EQ(ReadResultsU32(keys + 4 * c.n), 77u);
    }
}

TEST(RandomOrder, BlockOfOneTrialKeepsItsOrderWithoutDrawing) {
    const ResultsSlot order = BlockArraySlot(1, BlockArray::order);
    RandomState = 1;
    ShuffleTrials(1, order, BlockArraySlot(1, BlockArray::correctKey));
    EXPECT_EQ(ReadArray(order, 2), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(RandomState, 1u);
}

TEST(RandomOrder, EveryOrderAlternatesTheHalvesAndEndsWithN) {
    const ResultsSlot order = BlockArraySlot(5, BlockArray::order);
    const ResultsSlot keys = BlockArraySlot(5, BlockArray::correctKey);
    // Set once, outside the loop, so that each block shuffles on from the state the last one left.
    RandomState = 1906845608;
    for (int block = 0; block < 20; ++block) {
        ShuffleTrials(24, order, keys);
        std::vector<uint32_t> values = ReadArray(order, 25);
        EXPECT_EQ(values[24], 24u);
        std::vector<bool> seen(24, false);
        for (uint32_t p = 0; p < 24; ++p) {
            // An assertion that stops the test, since the value indexes seen next. In range and
            // without repeats, 24 values are each trial once.
            ASSERT_LT(values[p], 24u);
            EXPECT_FALSE(seen[values[p]]);
            seen[values[p]] = true;
            // Trials 0-11 stand at even positions, 12-23 at odd ones.
            EXPECT_EQ(values[p] < 12, p % 2 == 0) << "position " << p;
        }
    }
}

}  // namespace
