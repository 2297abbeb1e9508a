// The run of a timing program around the trace's recorder: the stand-in
// participant, which answers each prompt at once, and the script steps that
// run the blocks.
#include "timing_run.h"

#include "platform/windows_api.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "shell/trigger_port.h"
#include "trace_recorder.h"
#include "trials/block_state.h"
#include "trials/frame_schedule.h"
#include "trials/step_codes.h"

uint32_t TimingBlocksWanted = 1;

namespace {

uint32_t blocksRun;

// The stand-in participant answers at once with the trial's right key; the
// key takes the program's own path (WM_CHAR to the main window).
void AnswerPrompt(uint32_t trial) {
    const bool left = BlockValue(blockRecord->correctKey, trial) == 0;
    PostMessageA(MainWindow, WM_CHAR, left ? 'd' : 'k', 0);
}

// The image control's paints, noted in the trace: a picture set by a step is
// complete on the screen only once the control has painted it, and a "+"
// drawn over it goes as the repaint begins.
WNDPROC imageProc;

LRESULT CALLBACK NoteImagePaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        RecordImagePaintBegan();
    }
    const LRESULT result = CallWindowProcA(imageProc, window, message, wParam, lParam);
    if (message == WM_PAINT) {
        RecordImagePainted();
    }
    return result;
}

}  // namespace

void AnswerPromptsAtOnce() {
    PromptShownHook = AnswerPrompt;
}

void StartTracedBlock(const TrialBlockRecord& record) {
    StartTrialBlockOf(record);
    imageProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        ImageControl(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoteImagePaints)));
}

void RunTimingBlock() {
    if (blocksRun < TimingBlocksWanted) {
        ++blocksRun;
        StartTracedBlock(*static_cast<const TrialBlockRecord*>(CurrentRecord));
        return;
    }
    // On to the step after the blocks.
    const OwnStep* next = RunningOwnStep() + 1;
    while (next->run == RunTimingBlock) {
        ++next;
    }
    GoOnAtOwnStep(next);
    ArmSequencerTick(kTickAtStart);
}

namespace {

// With event codes: the patch's colour since the last coded picture.
bool PatchWhite;

}  // namespace

void DrawPhotodiodePatch(uint32_t step) {
    const RECT patch = {0, 0, kPhotodiodePatchSize, kPhotodiodePatchSize};
    const FrameAction action = FrameStepAt(step, 0).action;
    bool white = action == FrameAction::face;
    // With a trigger port the patch marks the pictures the codes mark, so
    // that one light sensor shows every code's picture: it turns over with
    // each step that sends a code and keeps its colour through the others.
    if (TriggersOn()) {
        if (StepCode(action) != 0) {
            PatchWhite = !PatchWhite;
        }
        white = PatchWhite;
    }
    FillRect(WindowDC, &patch,
             static_cast<HBRUSH>(GetStockObject(white ? WHITE_BRUSH : BLACK_BRUSH)));
    GdiFlush();
}
