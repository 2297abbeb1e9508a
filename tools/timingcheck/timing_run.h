// What the two timing programs (the benchmark and the labs' timing check)
// share beside the trace's recorder (trace_recorder.h): the stand-in
// participant that answers each prompt and dismisses the message boxes, and
// their script steps.
#pragma once

#include <cstdint>

#include "content/content.h"
#include "shell/sequencer.h"
#include "trace_recorder.h"
#include "trials/trial_block.h"

// The script step that starts a timing run: the stand-in participant takes
// over the prompts and the message boxes (box_dismisser.cpp, Windows only:
// on the simulated desktop the test dismisses them).
void BeginTimingRun();
// The box dismisser, off again (before the program shows a box of its own).
void StopDismissingBoxes();
// The stand-in participant's half that answers each prompt at once with the
// trial's right key.
void AnswerPromptsAtOnce();

// Starts the block of the record with the image control's paints noted in
// the trace.
void StartTracedBlock(const TrialBlockRecord& record);

// A script step that runs its block (the record is a TrialBlockRecord) while
// fewer than TimingBlocksWanted blocks have run, and otherwise goes on to the
// script's CloseStep, which must follow the blocks.
extern uint32_t TimingBlocksWanted;
void RunTimingBlock();
// That step with design a (1 to 26).
constexpr OwnStep TimerPacedBlock(uint32_t area) {
    return {RunTimingBlock, &BlockDesigns[area - 1]};
}

// The timing check's photodiode patch, hooked in as the trace's
// StepDrawnHook: a kPhotodiodePatchSize pixel square in the top-left corner
// of the main window, flushed at once. Without a trigger port white with
// each face frame and black with every other step; with one it flips (black
// to white, white to black) with each step that sends an event code (the
// "+", each mask, each face frame that shows the face, the prompt) and keeps
// its colour with the others, so that each code has a light change.
inline constexpr int kPhotodiodePatchSize = 64;
void DrawPhotodiodePatch(uint32_t step);
