// The recorder behind the timing trace's marks (timing_trace.h), as the timing
// tools read it: one entry per step of the frame schedule, in performance-
// counter counts. Compiled into the timing tools only; the deliverables hold
// neither the recorder nor its table.
#pragma once

#include <cstdint>

// One step of one trial as the trace saw it, in performance-counter counts.
// The achieved duration of a step runs from the end of its drawing to the end
// of the next step's drawing; the next event was due at armed + delay.
struct StepTrace {
    uint32_t block;    // block of the run, from 1
    uint32_t trial;    // position within the block's order
    uint32_t step;     // step of the frame schedule
    uint32_t delay;    // ms armed after this step; 0 after the prompt
    int64_t fired;     // the timer event's callback ran
    int64_t started;   // the GUI thread began the step
    int64_t armed;     // the next step's event was armed (0 after the prompt)
    int64_t drawn;     // the step's drawing was flushed
    uint32_t onsetMs;  // prompt only: the onset time stored (timeGetTime)
    int64_t onsetAt;   // prompt only: when that time was taken
    // The image control's last repaint in the step, begun and ended: a
    // picture the step sets is painted when the message loop gets to it,
    // after drawn; a repaint erases what was drawn over the control as it
    // begins. 0 if it was not repainted. Not in the trace file.
    int64_t paintBegan;
    int64_t painted;
};

// The recorded steps of the run so far.
inline constexpr uint32_t kTraceRoom = 16384;
extern StepTrace TraceRecords[kTraceRoom];
extern uint32_t TraceCount;
int64_t TraceFrequency();

// The image control's repaint begins and ends: noted in the running step's
// entry.
void RecordImagePaintBegan();
void RecordImagePainted();

// Where each block's steps are appended as text when the block ends; none if
// null.
extern const char* TraceFileName;

// Called as each prompt is shown, once its onset is recorded, with the trial's
// position in the block's order: the timing tools' stand-in participant
// answers there. None if null.
extern void (*PromptShownHook)(uint32_t trial);

// Called as each step's drawing is done, before its time is taken, with the
// step of the frame schedule: the timing check draws its photodiode patch
// there. None if null.
extern void (*StepDrawnHook)(uint32_t step);
