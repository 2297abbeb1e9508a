// The timing check's script around its own first and last steps: the
// program's (which dismiss the boxes and show the report) and a test's on the
// simulated display (which leave both to the test).
#pragma once

#include <array>
#include <cstdint>

#include "content/content.h"
#include "display_check.h"
#include "shell/sequencer.h"
#include "timing_run.h"

// The blocks paced by the timer, which the trace holds first.
inline constexpr uint32_t kTimerPacedBlocks = 3;

constexpr OwnStep RefreshPacedBlock(uint32_t area) {
    return {RunRefreshPacedBlock, &BlockDesigns[area - 1]};
}

// Design 1: 80 ms faces, 16 trials; 5 and 24: 40 ms faces, 24 trials each.
// The vertical blanks before and after each block keep the display's clock
// exact over the whole check. Where its rate fits the schedule, a few trials
// of 40 and of 80 ms faces follow, paced by refreshes. begin must set
// TimingBlocksWanted to kTimerPacedBlocks.
// close ends the program (the timing check's: with its exit status).
constexpr std::array<OwnStep, 18> CheckScript(ScreenHandler begin, ScreenHandler report,
                                              ScreenHandler close = CloseStep) {
    return {{
        {begin, nullptr},
        {NoteVblanksStep, nullptr},
        TimerPacedBlock(1),
        {NoteVblanksStep, nullptr},
        TimerPacedBlock(5),
        {NoteVblanksStep, nullptr},
        TimerPacedBlock(24),
        {NoteVblanksStep, nullptr},
        {ChoosePacingStep, nullptr},
        RefreshPacedBlock(5),
        {AddMissedRefreshesStep, nullptr},
        {NoteVblanksStep, nullptr},
        RefreshPacedBlock(1),
        {AddMissedRefreshesStep, nullptr},
        {NoteVblanksStep, nullptr},
        {report, nullptr},
        {close, nullptr},
        {nullptr, nullptr},
    }};
}
