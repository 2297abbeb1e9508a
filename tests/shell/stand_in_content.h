// Small stand-in screens for the shell's tests: a screen that only waits for
// an answer message (or a skip) and stores answer and time like a form screen.
#pragma once

#include <string>
#include <vector>

#include "platform/windows_api.h"
#include "results/results_record.h"
#include "shell/sequencer.h"

// The message a test posts to answer the running stand-in screen (wParam).
inline constexpr UINT WM_TEST_ANSWER = WM_APP + 50;

struct StandInRecord : ScreenRecord {
    ResultsSlot answerSlot;
    ResultsSlot timeSlot;
};

struct ScreenStart {
    std::string name;
    uint64_t time;
    uint32_t index;  // ScreenIndex while the screen runs
};

// Every start of a stand-in screen, in order.
std::vector<ScreenStart>& StartedScreens();
