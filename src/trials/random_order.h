// The program's one random generator and the order of a block's trials.
#pragma once

#include <cstdint>

#include "results/results_record.h"

// The generator's state: Park-Miller, multiplier 16807, modulus 2^31 - 1.
// Zero until the main window's creation gives it its start value; it then
// carries over from block to block for the whole run.
extern uint32_t RandomState;

inline constexpr uint32_t kRandomModulus = 2147483647;

// Advances the state once and returns it, the product formed exactly.
constexpr uint32_t NextRandomState(uint32_t state) {
    return static_cast<uint32_t>(static_cast<uint64_t>(state) * 16807 % kRandomModulus);
}

// The start value from the cursor position and the tick count, all as 32-bit
// patterns: t + byteswap(x) + rotate-left(y, 12).
constexpr uint32_t MixStartValue(int32_t x, int32_t y, uint32_t tick) {
    const uint32_t ux = static_cast<uint32_t>(x);
    const uint32_t uy = static_cast<uint32_t>(y);
    const uint32_t swapped =
        (ux >> 24) | ((ux >> 8) & 0x0000FF00u) | ((ux << 8) & 0x00FF0000u) | (ux << 24);
    const uint32_t rotated = (uy << 12) | (uy >> 20);
    return tick + swapped + rotated;
}

// Called once per run from the main window's WM_CREATE, after the fonts.
void SeedRandom();

// A number in 0 to n - 1 (n at least 1); advances the state.
uint32_t RandomBelow(uint32_t n);

// Fills a block's order (N + 1 entries, the last one N) and correctKey (the
// key of each quarter of the trial list) in the results record. The two
// halves of the list are shuffled apart and then interleaved, so that the
// block alternates between them. N is at least 2 and at most kMaxTrials.
void ShuffleTrials(uint32_t n, ResultsSlot order, ResultsSlot correctKey);

inline constexpr uint32_t kMaxTrials = 199;

// The same into plain arrays of N + 1 words: the order, and the keys of which
// entries 0 to 4 * (N / 4) - 1 are filled.
void ShuffleTrialsInto(uint32_t n, uint32_t* order, uint32_t* correctKey);
