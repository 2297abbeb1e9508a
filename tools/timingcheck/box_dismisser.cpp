// The stand-in participant's half that dismisses the message boxes: no one
// sits at a timing run. A hook on the GUI thread presses OK on each box as it
// becomes active.
#include <cstring>

#include "platform/windows_api.h"
#include "shell/sequencer.h"
#include "timing_run.h"

namespace {

HHOOK boxHook;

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
    AnswerPromptsAtOnce();
    boxHook = SetWindowsHookExA(WH_CBT, DismissBoxes, nullptr, GetCurrentThreadId());
    ArmSequencerTick(kTickAtStart);
}

void StopDismissingBoxes() {
    if (boxHook != nullptr) {
        UnhookWindowsHookEx(boxHook);
        boxHook = nullptr;
    }
}
