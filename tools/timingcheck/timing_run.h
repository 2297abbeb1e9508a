// What the two timing programs (the benchmark and the labs' timing check)
// share: the recorder of the trace marks, the stand-in participant that
// answers each prompt and dismisses the message boxes, and their script steps.
#pragma once

#include <cstdint>

#include "timing_figures.h"

// The recorded steps of the run so far.
inline constexpr uint32_t kTraceRoom = 16384;
extern StepTrace TraceRecords[kTraceRoom];
extern uint32_t TraceCount;
int64_t TraceFrequency();

// Where RecordBlockEnd appends each block's steps as text; none if null.
extern const char* TraceFileName;

// The script step that starts a timing run: the stand-in participant takes
// over the message boxes.
void BeginTimingRun();
// The box dismisser, off again (before the program shows a box of its own).
void StopDismissingBoxes();

// A script step that runs its block (the record is a TrialBlockRecord) while
// fewer than TimingBlocksWanted blocks have run, and otherwise goes on to the
// script's CloseStep, which must follow the blocks.
extern uint32_t TimingBlocksWanted;
void RunTimingBlock();
