// Starting a trial block directly in a test: the screen that runs now is
// skipped and the block is started in its place, as the sequencer would start
// it, without walking the script to it.
#pragma once

#include "content/content.h"
#include "platform/sim/driver.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/trial_block.h"

// Returns with the block's instructions box up.
inline void StartBlockInPlaceOfScreen(sim::Driver& driver, const TrialBlockRecord* block) {
    driver.onProgramThread([block] {
        SendMessageA(MainWindow, WM_APP_SKIP, 0, 0);
        KillTimer(MainWindow, kSequencerTimerId);
        CurrentRecord = block;
        StartTrialBlock();
    });
}
