// Entry screens: a question and a one-line edit field; the continue button
// shows at the first change of the text and a click on it stores the text.
#include <algorithm>
#include <cstring>

#include "screens/control_builder.h"
#include "screens/form_screens.h"
#include "screens/layout.h"
#include "shell/main_window.h"

namespace {

const EntryScreenRecord& CurrentEntryRecord() {
    return *static_cast<const EntryScreenRecord*>(CurrentRecord);
}

HWND EditField() {
    return ControlSlots[2].control;
}

LRESULT FinishEntry() {
    StoreEntryText();
    EndScreen();
    return 0;
}

// A skip stores what was typed so far; an empty field stores nothing, so that
// a screen shown again by the operator's Goto and left untouched keeps the
// text of its earlier showing.
LRESULT FinishSkippedEntry() {
    if (SendMessageA(EditField(), WM_GETTEXTLENGTH, 0, 0) != 0) {
        return FinishEntry();
    }
    const EntryScreenRecord& record = CurrentEntryRecord();
    WriteResultsU32(record.timeSlot, ReadResultsU32(record.timeSlot) + LoopMessage.time);
    EndScreen();
    return 0;
}

// Once shown, the button stays, also when the field is emptied again.
LRESULT OnTextChanged() {
    HWND button = ContinueButton();
    if (!IsWindowVisible(button)) {
        KillTimer(button, kRevealTimerId);
        ShowWindow(button, SW_SHOW);
    }
    return 0;
}

}  // namespace

// The field is emptied and limited before the screen's procedure is in
// place, so the change that emptying it reports does not reveal the button.
void BuildEntryScreen() {
    BuildButtonAndBody();
    const EntryScreenRecord& record = CurrentEntryRecord();
    ControlTemplate.dwExStyle = WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY;
    ControlTemplate.lpClassName = "EDIT";
    ControlTemplate.dwStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    ControlTemplate.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(1));
    ControlTemplate.dwStyle |= record.editStyle;
    // Directly below the question, one line high with its borders and edge.
    ControlTemplate.Y += ControlTemplate.nHeight;
    ControlTemplate.nHeight = GetLineMetrics().lineHeight + UiMetrics.borderY2 + UiMetrics.edgeY2;
    HWND field = CreateSlotControl(ControlSlots[2]);
    SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    SendMessageA(field, EM_LIMITTEXT, record.maxLength, 0);
    SetFocus(field);
    FinishBuild();
}

void RunEntryScreen() {
    BuildEntryScreen();
    StartFormScreen(EntryScreenProc);
}

// The text buffers of the results record hold 129 bytes: a record asking for
// more than 128 characters still cannot write past its buffer. The field is
// zero behind its terminator, as the record's layout has it: a shorter text
// entered again leaves nothing of the earlier one.
void StoreEntryText() {
    const EntryScreenRecord& record = CurrentEntryRecord();
    WriteResultsU32(record.timeSlot, ReadResultsU32(record.timeSlot) + LoopMessage.time);
    const uint32_t bufferSize = std::min<uint32_t>(record.maxLength + 1, kTextFieldSize);
    char* text = ResultsText(record.answerSlot);
    std::memset(text, 0, bufferSize);
    SendMessageA(EditField(), WM_GETTEXT, bufferSize, reinterpret_cast<LPARAM>(text));
}

LRESULT CALLBACK EntryScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (lParam == 0) {
                break;
            }
            if (HIWORD(wParam) == BN_CLICKED) {
                return FinishEntry();
            }
            if (HIWORD(wParam) == EN_CHANGE) {
                return OnTextChanged();
            }
            break;
        case WM_APP_SKIP:
            KillTimer(ContinueButton(), kRevealTimerId);
            return FinishSkippedEntry();
        default:
            break;
    }
    return CallWindowProcA(ScreenPrevProc, window, message, wParam, lParam);
}
