/*
 * Derives a trigger code from the running trial's state and sends it at one of two moments: before
 * the drawing under refresh pacing, after it otherwise. The two senders test opposite pacing
 * conditions, so a step can call both and send once.
 */
#include "trials/step_codes.h"

#include "shell/trigger_port.h"
#include "trials/block_state.h"
#include "trials/frame_pacing.h"
#include "trials/stream_frames.h"

namespace {

// The step's cell in the frame log is cleared first, as a step without a
// code has no time.
void SendStepCode(FrameAction action) {
    const uint8_t code = StepCode(action);
    int64_t* sentAt = StepCodeSentCell();
    if (sentAt != nullptr) {
        *sentAt = 0;
    }
    if (code != 0) {
        SendTriggerCode(code, sentAt);
    }
}

}  // namespace

uint8_t StepCode(FrameAction action) {
    const TrialSpec& trial = *trialListCopy[blockOrder[trialPos]];
    switch (action) {
        case FrameAction::fixationOn:
            return kCodeFixation;
        case FrameAction::mask:
            return kCodeMask;
        case FrameAction::face:
            // frameTick must already count this step: with hiddenFaceFrames at 2, counts 4 and 6
            // give 0, and 8 is the first to give kCodeFace.
            return FaceFrameShows(frameTick, blockRecord->hiddenFaceFrames) && trial.faceIndex != 0
                       ? kCodeFace
                       : 0;
        case FrameAction::prompt:
            return PromptCode(trial.promptIndex);
        case FrameAction::fixationOff:
            break;
    }
    return 0;
}

void SendStepCodeAsDrawingBegins(FrameAction action) {
    if (TriggersOn() && RefreshPacing()) {
        SendStepCode(action);
    }
}

void SendStepCodeAfterDrawing(FrameAction action) {
    if (TriggersOn() && !RefreshPacing()) {
        SendStepCode(action);
    }
}

void SendBlockCode() {
    if (TriggersOn()) {
        // Positions start at 0, so the first block sends kCodeBlockBase + 1.
        SendTriggerCode(static_cast<uint8_t>(kCodeBlockBase + 1 + RunningBlockPosition()));
    }
}
