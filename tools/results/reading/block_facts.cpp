/*
 * Sums up a block as fixed words: its design as a family, its results area as a status. Each scan
 * stops at the first trial that settles the answer, and both return string literals.
 */
#include "reading/block_facts.h"

namespace results_tool {

const char* FamilyOf(const TrialBlockRecord& design) {
    // A null pointer ends the trial list, so a list without trials gives "recognition".
    for (uint32_t t = 0; design.trials[t] != nullptr; ++t) {
        if (design.trials[t]->promptIndex != kPressNow) {
            return "left-right";
        }
    }
    return "recognition";
}

const char* BlockStatus(const ResultsRecord& record, uint32_t area, AreaState state) {
    switch (state) {
        case AreaState::notReached:
            return "not_reached";
        case AreaState::damaged:
            return "damaged";
        case AreaState::written:
            break;
    }
    for (uint32_t t = 0; t < BlockAreaTrialCount(area); ++t) {
        if (AreaValue(record, area, BlockArray::firstRt, t) == 0) {
            return "partial";
        }
    }
    return "complete";
}

}  // namespace results_tool
