// What a block's design and its results area say about it, shared by the CSV
// export and the report.
#pragma once

#include <cstdint>

#include "content/face_pictures.h"
#include "reading/results_reader.h"

namespace results_tool {

// "left-right" or "recognition": Recognition designs prompt with the picture
// that asks for a key (FaceBitmaps 1), Left-right ones with a face.
const char* FamilyOf(const TrialBlockRecord& design);

// "not_reached", "damaged", "partial" (started, some trial unanswered) or
// "complete".
const char* BlockStatus(const ResultsRecord& record, uint32_t area, AreaState state);

}  // namespace results_tool
