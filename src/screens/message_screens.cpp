// Message and title screens, and the steps that all form screens share.
#include "build_variant.h"
#include "operator/operator_tools.h"
#include "screens/control_builder.h"
#include "screens/form_screens.h"
#include "screens/layout.h"
#include "shell/main_window.h"

namespace {

// The template's rectangle := the layout box.
void PlaceInLayoutBox() {
    ControlTemplate.X = Results.layoutBox.left;
    ControlTemplate.Y = Results.layoutBox.top;
    ControlTemplate.nWidth = Results.layoutBox.width;
    ControlTemplate.nHeight = Results.layoutBox.height;
}

LRESULT FinishWithAnswer(uint32_t answer) {
    StoreAnswer(answer);
    EndScreen();
    return 0;
}

// Message and title screens answer the same way: a click on a control (the
// continue button is the only one that can be clicked) or a skip.
LRESULT ButtonScreenMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (lParam != 0 && HIWORD(wParam) == BN_CLICKED) {
                return FinishWithAnswer(LOWORD(wParam));
            }
            break;
        case WM_APP_SKIP:
            // The button may still be waiting to show.
            KillTimer(ContinueButton(), kRevealTimerId);
            StoreSkip();
            EndScreen();
            return 0;
        default:
            break;
    }
    return CallWindowProcA(ScreenPrevProc, window, message, wParam, lParam);
}

// The answer slots stored in this run. A run has fewer than 40 form screens;
// one shown again by the operator's Goto finds its slot here.
constexpr uint32_t kStoredSlotRoom = 64;
ResultsSlot StoredSlots[kStoredSlotRoom];
uint32_t StoredSlotCount;

bool SlotStoredBefore(ResultsSlot slot) {
    for (uint32_t i = 0; i < StoredSlotCount; ++i) {
        if (StoredSlots[i] == slot) {
            return true;
        }
    }
    return false;
}

void NoteSlotStored(ResultsSlot slot) {
    if (!SlotStoredBefore(slot) && StoredSlotCount < kStoredSlotRoom) {
        StoredSlots[StoredSlotCount++] = slot;
    }
}

}  // namespace

const FormScreenRecord& CurrentFormRecord() {
    return *static_cast<const FormScreenRecord*>(CurrentRecord);
}

HWND ContinueButton() {
    return ControlSlots[0].control;
}

void BuildButtonAndBody() {
    SplitMultiString(CurrentFormRecord().texts, ControlSlots);
    // Nothing is drawn until every control exists.
    LockWindowUpdate(MainWindow);
    ControlTemplate.dwExStyle = WS_EX_NOPARENTNOTIFY;
    ControlTemplate.lpClassName = "BUTTON";
    ControlTemplate.dwStyle = WS_CHILD | BS_PUSHBUTTON;  // hidden until revealed
    ControlTemplate.hMenu = nullptr;
    SelectFont(kFont14);
    PlaceInLayoutBox();
    PlaceContinueButton(ControlSlots[0]);
    ControlTemplate.lpClassName = "STATIC";
    ControlTemplate.dwStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;
    ControlTemplate.X = Results.layoutBox.left;
    ControlTemplate.Y = Results.layoutBox.top;
    ControlTemplate.nWidth = Results.layoutBox.width;
    PlaceBodyText(ControlSlots[1]);
}

void FinishBuild() {
    if constexpr (kOperatorBuild) {
        if (LayoutOverlayOn()) {
            AddControlBorders();
        }
    }
    LockWindowUpdate(nullptr);
    UpdateWindow(MainWindow);
}

// The start time is read after the controls are up, just before the reveal
// delay begins.
void StartFormScreen(WNDPROC proc) {
    InstallScreenProc(proc);
    const FormScreenRecord& record = CurrentFormRecord();
    WriteResultsU32(record.timeSlot, ReadResultsU32(record.timeSlot) - GetTickCount());
    SetTimer(ContinueButton(), kRevealTimerId, record.revealDelay, RevealContinueButton);
}

void CALLBACK RevealContinueButton(HWND window, UINT, UINT_PTR timerId, DWORD) {
    KillTimer(window, timerId);
    ShowWindow(window, SW_SHOW);
}

// The time is that of the message being dispatched when the answer came (for
// a click, the button's release), modulo 2^32 like the tick count.
void StoreAnswer(uint32_t answer) {
    const FormScreenRecord& record = CurrentFormRecord();
    WriteResultsU32(record.answerSlot, answer);
    WriteResultsU32(record.timeSlot, ReadResultsU32(record.timeSlot) + LoopMessage.time);
    NoteSlotStored(record.answerSlot);
}

void StoreSkip() {
    const FormScreenRecord& record = CurrentFormRecord();
    if (SlotStoredBefore(record.answerSlot)) {
        WriteResultsU32(record.timeSlot, ReadResultsU32(record.timeSlot) + LoopMessage.time);
    } else {
        StoreAnswer(ANSWER_SKIPPED);
    }
}

// Texts after the body get no control and stay texts in their slots.
void BuildMessageScreen() {
    BuildButtonAndBody();
    FinishBuild();
}

// The continue button in the 14-point font, then the title in the 48-point
// font, centred in the box as a block of its wrapped lines.
void BuildTitleScreen() {
    SplitMultiString(CurrentFormRecord().texts, ControlSlots);
    LockWindowUpdate(MainWindow);
    ControlTemplate.dwExStyle = WS_EX_NOPARENTNOTIFY;
    ControlTemplate.lpClassName = "BUTTON";
    ControlTemplate.dwStyle = WS_CHILD | BS_PUSHBUTTON;
    ControlTemplate.hMenu = nullptr;
    SelectFont(kFont14);
    PlaceInLayoutBox();
    PlaceContinueButton(ControlSlots[0]);
    ControlTemplate.lpClassName = "STATIC";
    ControlTemplate.dwStyle = WS_CHILD | WS_VISIBLE | SS_CENTER;
    SelectFont(kFont48);
    const LayoutBoxField& box = Results.layoutBox;
    ControlTemplate.X = box.left;
    ControlTemplate.nWidth = box.width;
    ControlTemplate.nHeight = WrappedHeight(ControlSlots[1].text, box.width);
    ControlTemplate.Y = box.top + ((box.height - ControlTemplate.nHeight) >> 1);
    CreateSlotControl(ControlSlots[1]);
    FinishBuild();
}

void RunMessageScreen() {
    BuildMessageScreen();
    StartFormScreen(MessageScreenProc);
}

void RunTitleScreen() {
    BuildTitleScreen();
    StartFormScreen(TitleScreenProc);
}

LRESULT CALLBACK MessageScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ButtonScreenMessage(window, message, wParam, lParam);
}

LRESULT CALLBACK TitleScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ButtonScreenMessage(window, message, wParam, lParam);
}
