// How the steps of a trial are paced: by the multimedia timer in
// milliseconds (the participant and operator programs), or by the display's
// refreshes (the frame-locked program). The schedule, the drawing and the
// scoring are the same in both; only the moment of each step differs. In the
// participant and operator programs every refresh call below compiles to
// nothing.
#pragma once

#include <cstdint>

#include "build_variant.h"
#include "trials/block_state.h"
#include "trials/frame_schedule.h"
#include "trials/vertical_blank.h"

// Whether every duration of the frame schedule, with a face duration of
// each block of every condition, fits the rate.
bool ScheduleFitsRefresh(uint32_t milliHz);

// At start-up, before anything of a run: the frame-locked program measures
// the refresh, and where it cannot pace the schedule by it tells the
// experimenter and ends, having written nothing. The other programs note the
// rate the system states. Either fills the run's provenance with the rate.
void CheckDisplayForPacing();

// The frame-locked pacing (frame_pacing.cpp). A step begins at its moment
// after its vertical blank, the prompt with the keys pressed before it
// dropped; it ends painted at once, with the refreshes its drawing overran
// counted and its vertical blank moved to the one it showed at.
void BeginRefreshPacedStep(uint32_t step, bool prompt);
void EndRefreshPacedStep();
void ArmStepAfterRefreshes(uint32_t delay);
void BeginCountingMissedRefreshes();
void StoreMissedRefreshes();
// Refreshes missed in the running block (or the last one).
extern uint32_t MissedRefreshesInBlock;

// The timing tools' switch (builds with the timing trace only): the trials
// that follow are paced by refreshes at the measured rate.
void PaceByRefreshes(const RefreshMeasurement& measured);
extern bool RefreshPacingOn;

// Whether trial steps are paced by refreshes: always in the frame-locked
// program, never in the participant and operator programs.
inline bool RefreshPacing() {
    if constexpr (kFrameLocked) {
        return true;
    } else if constexpr (kBuild.switchesPacing) {
        return RefreshPacingOn;
    } else {
        return false;
    }
}

// Before a step's drawing: the frame-locked program waits for the vertical
// blank the step is due at (a trial's first step: the next one), and then
// for the step's moment in the refresh, about half a refresh after it.
inline void BeginPacedStep(uint32_t step, bool prompt) {
    if (RefreshPacing()) {
        BeginRefreshPacedStep(step, prompt);
    }
}
// After the step's drawing and its flush: the frame-locked program paints
// what waits to be painted at once and counts the refreshes missed: those
// whose vertical blank passed before the drawing was done.
inline void EndPacedStep() {
    if (RefreshPacing()) {
        EndRefreshPacedStep();
    }
}
// Arms the next step: delay ms from now, or in the frame-locked program the
// delay's refreshes after the step's vertical blank.
inline void ArmPacedStep(uint32_t delay) {
    if (RefreshPacing()) {
        ArmStepAfterRefreshes(delay);
    } else {
        ArmTrialEvent(delay);
    }
}
// A block's start and end, in every program: the compositor's count of its
// missed and dropped frames, where it tells one (frame_pacing.cpp).
void BeginCompositorCount();
void StoreCompositorCount();

// A block's start and end: the count of its missed refreshes.
inline void BeginPacedBlock() {
    BeginCompositorCount();
    if (RefreshPacing()) {
        BeginCountingMissedRefreshes();
    }
}
inline void EndPacedBlock() {
    if (RefreshPacing()) {
        StoreMissedRefreshes();
    }
    StoreCompositorCount();
}
