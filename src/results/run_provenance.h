// What the run's display and program were, for the session log beside the
// results files. Filled while the run goes: the display at start-up, the
// measured refresh and the missed refreshes by the frame-locked program, the
// compositor's missed and dropped frames per block by every program.
// Nothing of it is stored in the results record.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"

// What the run's display and program were, for the session log beside the results files.
struct RunProvenance {
    uint32_t displayWidth = 0, displayHeight = 0, displayDpi = 0;
    uint32_t refreshMilliHz = 0;        // measured refresh in mHz, 0 unknown
    uint32_t frameLocked = 0;           // 1 in the frame-locked program
    uint32_t missedRefreshes[12] = {};  // per trial block in script order (frame-locked program)
    // The trigger port's codes (--trigger-port): its number (0 none) and speed,
    // the codes that went out and those that did not, and the first of those:
    // its code, the multimedia clock's time of its write, and why (the
    // system's error, or 0 when the port never took it: blocked).
    uint32_t triggerPort = 0, triggerBaud = 0;
    uint32_t triggerCodesSent = 0, triggerCodesFailed = 0;
    uint32_t firstFailedCode = 0, firstFailedCodeMs = 0, firstFailedCodeError = 0;
    // The compositor's own count per trial block (DwmGetCompositionTimingInfo's
    // missed and dropped frames over the block), where it answered.
    uint32_t compositorCounted[12] =
        {};  // 1 where the compositor answered at the block's start and end
    uint32_t compositorMissed[12] = {};
    uint32_t compositorDropped[12] = {};
};
extern RunProvenance CurrentProvenance;

// At start-up, from the main window's device context: the display's size in
// pixels and its dpi.
void NoteDisplay(HDC dc);
