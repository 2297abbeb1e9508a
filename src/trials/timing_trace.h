// Marks of the frame schedule's timing, for the benchmark and timing-check
// programs. The deliverables record no trace: every mark compiles to nothing
// and the recorder below is neither linked nor needed.
#pragma once

#include <cstdint>

#include "build_variant.h"

// The recorder (tools/timingcheck/trace_recorder.cpp, linked into the timing
// tools only). It reads the performance counter into a static table and does
// no I/O until the block ends.
void RecordTimerFired();
void RecordTickStart();
void RecordEventArmed();
void RecordStepDrawn(uint32_t step, uint32_t delay);
void RecordPromptShown(uint32_t trial);
void RecordBlockEnd();

// On the timer's thread, first thing in the callback.
inline void MarkTimerFired() {
    if constexpr (kBuild.recordsTimingTrace) {
        RecordTimerFired();
    }
}
// On the GUI thread as a WM_APP_TICK begins.
inline void MarkTickStart() {
    if constexpr (kBuild.recordsTimingTrace) {
        RecordTickStart();
    }
}
// Just before a one-shot event is armed.
inline void MarkEventArmed() {
    if constexpr (kBuild.recordsTimingTrace) {
        RecordEventArmed();
    }
}
// After the step's drawing is flushed.
inline void MarkStepDrawn(uint32_t step, uint32_t delay) {
    if constexpr (kBuild.recordsTimingTrace) {
        RecordStepDrawn(step, delay);
    }
}
// Right after the prompt's onset time is taken.
inline void MarkPromptShown(uint32_t trial) {
    if constexpr (kBuild.recordsTimingTrace) {
        RecordPromptShown(trial);
    }
}
// At the block's end, before the sequencer goes on: the trace is written out.
inline void MarkBlockEnd() {
    if constexpr (kBuild.recordsTimingTrace) {
        RecordBlockEnd();
    }
}
