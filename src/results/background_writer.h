// A writer thread beside the GUI thread, as the checkpoint and the frame log
// each have one: a lock held only while the work is handed over or taken,
// an event that wakes the thread and one set while it has nothing to write.
#pragma once

#include "platform/windows_api.h"

struct BackgroundWriter {
    CRITICAL_SECTION handOver;
    HANDLE wake;  // auto-reset: work waits
    HANDLE idle;  // manual-reset: nothing waits and nothing is being written
    HANDLE thread;
};

// Starts the thread on run at the first call (below normal priority, so that
// the GUI thread's screens and trials go first); true once it runs, false if
// it cannot be started now.
bool StartBackgroundWriter(BackgroundWriter& writer, LPTHREAD_START_ROUTINE run);
