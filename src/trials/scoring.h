// Scoring of the keys of a trial and the figures of the end-of-block box, as
// functions of plain values.
#pragma once

#include <cstdint>

inline constexpr uint32_t kKeyD = 0;
inline constexpr uint32_t kKeyK = 1;
inline constexpr uint32_t kNoKey = 0xFFFFFFFF;

// "D" or "d" gives key 0, "K" or "k" key 1; any other character kNoKey. Only
// the low 8 bits of the character count.
constexpr uint32_t KeyOfCharacter(uint32_t character) {
    const uint32_t folded = (character & 0xFF) | 0x20;
    if (folded == 'd') {
        return kKeyD;
    }
    if (folded == 'k') {
        return kKeyK;
    }
    return kNoKey;
}

struct KeyOutcome {
    bool first;    // the trial's first key: response, firstRt and correct take it
    bool correct;  // the key is the trial's correct key
    bool closes;   // the trial closes; otherwise the "X" is shown and it waits
};

// A wrong key keeps the trial open only in a block with error feedback.
constexpr KeyOutcome ScoreKey(bool answered, uint32_t key, uint32_t correctKey, bool feedback) {
    const bool correct = key == correctKey;
    return {!answered, correct, correct || !feedback};
}

struct BlockFigures {
    uint32_t percentCorrect;  // of first keys, truncated
    uint32_t meanRt;          // of the keys that closed the trials, truncated
};

// Only called once at least one trial has closed.
constexpr BlockFigures BlockFiguresOf(uint32_t closingRtSum, uint32_t closedTrials,
                                      uint32_t correctFirstKeys) {
    return {static_cast<uint32_t>(static_cast<uint64_t>(correctFirstKeys) * 100 / closedTrials),
            closingRtSum / closedTrials};
}
