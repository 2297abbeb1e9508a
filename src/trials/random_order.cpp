#include "trials/random_order.h"

#include "platform/windows_api.h"

uint32_t RandomState;

namespace {

// Exchanges per half: enough that every start position is well mixed.
constexpr uint32_t kExchangesPerHalf = 1001;

// A half without trials (N below 2) has nothing to draw from.
void ShuffleHalf(uint32_t* half, uint32_t h) {
    if (h == 0) {
        return;
    }
    for (uint32_t i = 0; i < kExchangesPerHalf; ++i) {
        const uint32_t a = RandomBelow(h);
        const uint32_t b = RandomBelow(h);
        const uint32_t kept = half[a];
        half[a] = half[b];
        half[b] = kept;
    }
}

}  // namespace

void SeedRandom() {
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    RandomState = MixStartValue(cursor.x, cursor.y, GetTickCount());
    // The first value after the mix is thrown away.
    RandomBelow(1);
}

uint32_t RandomBelow(uint32_t n) {
    RandomState = NextRandomState(RandomState);
    return RandomState % n;
}

void ShuffleTrialsInto(uint32_t n, uint32_t* order, uint32_t* correctKey) {
    const uint32_t q = n / 4;
    const uint32_t h = n / 2;

    uint32_t positions[kMaxTrials + 1];
    for (uint32_t k = 0; k <= n; ++k) {
        positions[k] = k;
    }
    for (uint32_t k = 0; k < 4 * q; ++k) {
        // Quarters 1 and 3 expect "D" (0), quarters 2 and 4 "K" (1).
        correctKey[k] = (k / q) % 2;
    }
    ShuffleHalf(positions, h);
    ShuffleHalf(positions + h, h);

    // Interleave, each half taken from its end; entries from 2h on (the
    // last trial of an odd N, and the end mark N) stay where they are.
    for (uint32_t k = 0; k <= n; ++k) {
        order[k] = positions[k];
    }
    for (uint32_t j = 0; j < h; ++j) {
        order[2 * j] = positions[h - 1 - j];
        order[2 * j + 1] = positions[h + h - 1 - j];
    }
}

// The record's arrays lie at odd offsets: the order is built apart and
// stored word by word.
void ShuffleTrials(uint32_t n, ResultsSlot order, ResultsSlot correctKey) {
    uint32_t shuffled[kMaxTrials + 1];
    uint32_t keys[kMaxTrials + 1];
    ShuffleTrialsInto(n, shuffled, keys);
    for (uint32_t k = 0; k < 4 * (n / 4); ++k) {
        WriteResultsU32(correctKey + 4 * k, keys[k]);
    }
    for (uint32_t k = 0; k <= n; ++k) {
        WriteResultsU32(order + 4 * k, shuffled[k]);
    }
}
