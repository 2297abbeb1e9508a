// What a block's design and its results area say about it, shared by the CSV
// export and the report.
#pragma once

#include <cstdint>

#include "reading/results_reader.h"

namespace results_tool {

// FaceBitmaps indexes of the designs' trial lists.
inline constexpr uint32_t kNoFace = 0;
inline constexpr uint32_t kPressNow = 1;
inline constexpr uint32_t kHappyLow = 2;
inline constexpr uint32_t kHappyFull = 3;
inline constexpr uint32_t kAngryLow = 4;
inline constexpr uint32_t kAngryFull = 5;
inline constexpr uint32_t kNeutralLow = 6;

// "left-right" or "recognition": Recognition designs prompt with the picture
// that asks for a key (FaceBitmaps 1), Left-right ones with a face.
const char* FamilyOf(const TrialBlockRecord& design);

// "not_reached", "damaged", "partial" (started, some trial unanswered) or
// "complete".
const char* BlockStatus(const ResultsRecord& record, uint32_t area, AreaState state);

}  // namespace results_tool
