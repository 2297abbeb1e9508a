// The display's side of the timing check: the vertical blanks waited for
// before, between and after the trial blocks, the clock fitted to them, the
// trials paced by refreshes where the rate fits, and the refreshes for which
// the display showed each traced step.
#pragma once

#include <cstdint>

#include "timing_figures.h"
#include "trace_recorder.h"

// A script step: waits for vertical blanks and notes their times, for at
// least a second the first time and a quarter of a second after that, which
// keeps the count of refreshes across the block run in between exact.
void NoteVblanksStep();

// The trials paced by refreshes, after those paced by the timer: a step that
// chooses refresh pacing where the clock of the vertical blanks noted so far
// has a rate that fits the schedule; blocks (the record: a design) that run
// its first kRefreshPacedTrials trials so paced, and nothing where it was not
// chosen; and a step after each that adds up the refreshes they missed.
inline constexpr uint32_t kRefreshPacedTrials = 8;
void ChoosePacingStep();
void RunRefreshPacedBlock();
void AddMissedRefreshesStep();

// What the noted vertical blanks tell of the traced steps: the clock fitted
// to all of them, and the steps of the blocks up to timerPacedBlocks (paced
// by the multimedia timer) and after them (paced by refreshes), each
// counted in refreshes shown.
struct DisplayCheck {
    DisplayTiming timing;
    ShownFigures timerPaced;
    ShownFigures refreshPaced;
    uint32_t timerPacedRecords;  // the records before the first refresh-paced block
};
void SummariseDisplay(const StepTrace* records, uint32_t count, uint32_t timerPacedBlocks,
                      DisplayCheck& check);
