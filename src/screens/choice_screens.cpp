// Choice screens: a question and a column of radio buttons; a click on one
// answers with its number (1 for the first) and ends the screen at once.
#include "screens/control_builder.h"
#include "screens/form_screens.h"

namespace {

// An option can be clicked while the continue button still waits.
LRESULT FinishChoice(uint32_t answer) {
    StoreAnswer(answer);
    KillTimer(ContinueButton(), kRevealTimerId);
    EndScreen();
    return 0;
}

}  // namespace

// Radio buttons that do not mark themselves: a click only notifies.
void BuildChoiceScreen() {
    BuildButtonAndBody();
    ControlTemplate.lpClassName = "BUTTON";
    ControlTemplate.dwStyle = WS_CHILD | WS_VISIBLE | BS_MULTILINE | BS_VCENTER | BS_RADIOBUTTON;
    ControlTemplate.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1));
    // The options start below the question text.
    ControlTemplate.Y += ControlTemplate.nHeight;
    PlaceOptionColumn(&ControlSlots[2]);
    FinishBuild();
}

void RunChoiceScreen() {
    BuildChoiceScreen();
    StartFormScreen(ChoiceScreenProc);
}

LRESULT CALLBACK ChoiceScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (lParam != 0 && HIWORD(wParam) == BN_CLICKED) {
                return FinishChoice(LOWORD(wParam));
            }
            break;
        case WM_APP_SKIP:
            StoreSkip();
            KillTimer(ContinueButton(), kRevealTimerId);
            EndScreen();
            return 0;
        default:
            break;
    }
    return CallWindowProcA(ScreenPrevProc, window, message, wParam, lParam);
}
