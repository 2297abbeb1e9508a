// The run of a timing program around the trace's recorder: the stand-in
// participant, which answers each prompt at once and dismisses the message
// boxes, and the script steps that run the blocks.
#include "timing_run.h"

#include <cstring>

#include "platform/windows_api.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/block_state.h"
#include "trials/trace_recorder.h"

uint32_t TimingBlocksWanted = 1;

namespace {

uint32_t blocksRun;
HHOOK boxHook;

// The stand-in participant answers at once with the trial's right key; the
// key takes the program's own path (WM_CHAR to the main window).
void AnswerPrompt(uint32_t trial) {
    const bool left = BlockValue(blockRecord->correctKey, trial) == 0;
    PostMessageA(MainWindow, WM_CHAR, left ? 'd' : 'k', 0);
}

// A message box as it becomes active gets its OK: no one sits at a timing run.
LRESULT CALLBACK DismissBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        char name[16];
        if (GetClassNameA(window, name, sizeof name) != 0 && std::strcmp(name, "#32770") == 0) {
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

}  // namespace

void BeginTimingRun() {
    PromptShownHook = AnswerPrompt;
    boxHook = SetWindowsHookExA(WH_CBT, DismissBoxes, nullptr, GetCurrentThreadId());
    ArmSequencerTick(kTickAtStart);
}

void StopDismissingBoxes() {
    if (boxHook != nullptr) {
        UnhookWindowsHookEx(boxHook);
        boxHook = nullptr;
    }
}

void RunTimingBlock() {
    if (blocksRun < TimingBlocksWanted) {
        ++blocksRun;
        StartTrialBlock();
        return;
    }
    // On to the step after the blocks; the sequencer counts this entry.
    const ScreenEntry* script = CurrentScript();
    uint32_t next = ScreenIndex;
    while (script[next].handler == RunTimingBlock) {
        ++next;
    }
    ScreenIndex = next - 1;
    ArmSequencerTick(kTickAtStart);
}
