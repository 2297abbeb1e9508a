// What the run's display and program were, for the session log beside the
// results files. Filled while the run goes: the display at start-up, the
// measured refresh and the missed refreshes by the frame-locked program.
// Nothing of it is stored in the results record.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"

// What the run's display and program were, for the session log beside the results files.
struct RunProvenance {
    uint32_t displayWidth, displayHeight, displayDpi;
    uint32_t refreshMilliHz;       // measured refresh in mHz, 0 unknown
    uint32_t frameLocked;          // 1 in the frame-locked program
    uint32_t missedRefreshes[12];  // per trial block in script order (frame-locked program)
};
extern RunProvenance CurrentProvenance;

// At start-up, from the main window's device context: the display's size in
// pixels and its dpi.
void NoteDisplay(HDC dc);
