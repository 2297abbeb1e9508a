// The trials of a running block: the frame schedule on the multimedia timer,
// the keys and their scoring, the red "X", and the end-of-block box.
#include <cstdarg>

#include "screens/layout.h"
#include "screens/screen_texts.h"
#include "shell/main_window.h"
#include "shell/trigger_port.h"
#include "trials/block_state.h"
#include "trials/frame_pacing.h"
#include "trials/frame_schedule.h"
#include "trials/scoring.h"
#include "trials/step_codes.h"
#include "trials/stream_frames.h"
#include "trials/timing_trace.h"

namespace {

constexpr UINT kNextTrialDelay = 1500;
constexpr UINT kCentredLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
static_assert(kCentredLine == 0x25);
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = 0x0000FF;

uint32_t CurrentTrial() {
    return blockOrder[trialPos];
}

void SetImage(HBITMAP bitmap) {
    SendMessageA(ImageControl(), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

// The "+" and the "X" are drawn on the control's own device context, in its
// client area: the main window clips its children away (WS_CLIPCHILDREN), so
// text drawn on the main window's context inside a control's rectangle would
// never show. A repaint of the control removes the text again.
void DrawOverControl(HWND control, const char* text, int length, int font, COLORREF color) {
    HDC dc = GetDC(control);
    RECT area;
    GetClientRect(control, &area);
    const COLORREF previousColor = SetTextColor(dc, color);
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previousFont = SelectObject(dc, FontAt(font));
    DrawTextA(dc, text, length, &area, kCentredLine);
    SelectObject(dc, previousFont);
    SetBkMode(dc, previousMode);
    SetTextColor(dc, previousColor);
    ReleaseDC(control, dc);
}

// Repaints a control from its own content, which removes what was drawn over
// it.
void RepaintControl(HWND control) {
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
}

}  // namespace

int FormatText(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = wvsprintfA(buffer, format, args);
    va_end(args);
    return length;
}

// On the multimedia timer's thread: release the one-shot event and hand the
// step to the GUI thread. Nothing else, so the time-critical thread does the
// work at once.
void CALLBACK TrialTimerCallback(UINT eventId, UINT, DWORD_PTR userValue, DWORD_PTR, DWORD_PTR) {
    MarkTimerFired();
    timeKillEvent(eventId);
    pendingEvent.store(0);
    PostMessageA(MainWindow, WM_APP_TICK, static_cast<WPARAM>(userValue), 0);
}

void ArmTrialEvent(UINT delay) {
    MarkEventArmed();
    pendingEvent.store(timeSetEvent(delay, 0, TrialTimerCallback, 0, TIME_ONESHOT));
}

LRESULT CALLBACK TrialBlockProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_APP_TICK:
            OnTrialTick();
            return 0;
        case WM_CHAR:
            // Keys never reach the handlers behind the block.
            if (responseOpen != 0) {
                OnTrialKey(wParam);
            }
            return 0;
        case WM_APP_SKIP:
            responseOpen = 0;
            EndTrialBlock();
            return 0;
        default:
            return CallWindowProcA(ScreenPrevProc, window, message, wParam, lParam);
    }
}

// WM_APP_TICK: one step of the frame schedule, flushed before the next step
// is armed; the delays count from the end of this step's drawing (in the
// frame-locked program, from the step's vertical blank, in refreshes).
void OnTrialTick() {
    MarkTickStart();
    const uint32_t step = frameTick;
    frameTick = step + 1;
    const FrameStep frame = FrameStepAt(step, blockRecord->faceDuration);
    BeginPacedStep(step, frame.action == FrameAction::prompt);
    SendStepCodeAsDrawingBegins(frame.action);
    OpenStepMoment(step);
    switch (frame.action) {
        case FrameAction::fixationOn:
            DrawFixation(true);
            break;
        case FrameAction::fixationOff:
            DrawFixation(false);
            break;
        case FrameAction::mask:
            ShowMaskFrame();
            break;
        case FrameAction::face:
            ShowFaceFrame();
            break;
        case FrameAction::prompt:
            OpenResponseWindow();
            break;
    }
    GdiFlush();
    UpdateWindow(MainWindow);
    EndPacedStep();
    NoteStepDrawn();
    SendStepCodeAfterDrawing(frame.action);
    MarkStepDrawn(step, frame.delay);
    if (frame.delay != 0) {
        ArmPacedStep(frame.delay);
    }
}

void DrawFixation(bool show) {
    HWND image = ImageControl();
    RepaintControl(image);
    if (show) {
        DrawOverControl(image, "+", -1, kFont24, kBlack);
    }
}

void ShowMaskFrame() {
    SetImage(MaskBitmaps[MaskEntryAt(frameTick, noiseMaskCount)]);
}

// The grey fill goes on the main window's context, where the image control
// covers it: a hidden frame, and every face frame of a trial without a face,
// keeps showing the preceding mask rather than a grey flash.
void ShowFaceFrame() {
    HWND image = ImageControl();
    RECT area;
    GetWindowRect(image, &area);
    FillRect(WindowDC, &area, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    if (!FaceFrameShows(frameTick, blockRecord->hiddenFaceFrames)) {
        return;
    }
    const uint32_t face = trialListCopy[CurrentTrial()]->faceIndex;
    if (face != 0) {
        SetImage(FaceBitmaps[face]);
    }
}

// The onset is read right after the prompt is set, so that the reaction time
// starts with the prompt. The block's first prompt replaces the answers of an
// earlier run of the block.
void OpenResponseWindow() {
    const uint32_t t = CurrentTrial();
    if (trialPos == 0) {
        ClearBlockAnswers();
    }
    SetImage(FaceBitmaps[trialListCopy[t]->promptIndex]);
    SetBlockValue(blockRecord->onset, t, timeGetTime());
    responseOpen = 1;
    MarkPromptShown(t);
}

// WM_CHAR in the response window.
void OnTrialKey(WPARAM character) {
    const uint32_t key = KeyOfCharacter(static_cast<uint32_t>(character));
    if (key == kNoKey) {
        return;
    }
    const TrialBlockRecord& r = *blockRecord;
    const uint32_t t = CurrentTrial();
    const uint32_t rt = timeGetTime() - BlockValue(r.onset, t);
    const KeyOutcome outcome = ScoreKey(trialAnswered, key, blockKeys[t], r.feedback != 0);
    SendTriggerCode(
        static_cast<uint8_t>((outcome.first ? kCodeFirstResponse : kCodeCorrection) + key));
    if (outcome.first) {
        trialAnswered = true;
        SetBlockValue(r.firstRt, t, rt);
        SetBlockValue(r.response, t, key);
        SetBlockValue(r.correct, t, outcome.correct ? 1 : 0);
        if (outcome.correct) {
            ++firstCorrect;
        }
    } else {
        SetBlockValue(r.correctedRt, t, rt);
    }
    if (!outcome.closes) {
        DrawErrorMark(true);
        return;
    }
    rtSum += rt;
    ++trialsDone;
    DrawErrorMark(false);
    NextTrial();
}

void DrawErrorMark(bool show) {
    HWND mark = MarkControl();
    RepaintControl(mark);
    if (show) {
        DrawOverControl(mark, "X", 1, kFont48, kRed);
        SendTriggerCode(kCodeErrorMark);
    }
}

void NextTrial() {
    SetImage(MaskBitmaps[0]);
    UpdateWindow(MainWindow);
    const uint32_t face = trialListCopy[CurrentTrial()]->faceIndex;
    CloseStreamMoments(face == 0 ? 0 : FaceIds[face]);
    responseOpen = 0;
    frameTick = 0;
    trialAnswered = false;
    ++trialPos;
    // order[N] is N, and the copy's entry N is its end mark.
    const uint32_t next = CurrentTrial();
    if (next >= kTrialListRoom || trialListCopy[next] == nullptr) {
        ShowBlockFeedback();
        EndTrialBlock();
        return;
    }
    ArmTrialEvent(kNextTrialDelay);
}

void ShowBlockFeedback() {
    const BlockFigures figures = BlockFiguresOf(rtSum, trialsDone, firstCorrect);
    char text[2048];
    // The catalogue's reading made sure the text has the two numbers and no
    // other directive.
    FormatText(text, ScreenText(TextId::feedbackText), static_cast<DWORD>(figures.percentCorrect),
               static_cast<DWORD>(figures.meanRt));
    MessageBoxA(MainWindow, text, ScreenText(TextId::feedbackCaption), MB_SYSTEMMODAL);
}
