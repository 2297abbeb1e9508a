// When the trial engine writes its event codes (shell/trigger_port.h): the
// code of each step's picture and the block's code.
#pragma once

#include <cstdint>

#include "trials/frame_schedule.h"

// The code of the picture a step draws (with frameTick already counting
// the step): the "+", each mask, a face frame that shows the face, the
// prompt; 0 for a step that shows nothing new (the blank after the "+", a
// hidden face frame, a face frame of a trial without a face).
uint8_t StepCode(FrameAction action);

// A step's code, at one of two moments. The frame-locked program writes it
// as the step's drawing begins, at the step's fixed moment on the refresh
// clock (half a refresh after the vertical blank it is due at): the picture
// is then on the screen from a fixed number of refreshes later, the same for
// every step. The participant and operator programs write it right after
// the step's drawing is flushed.
void SendStepCodeAsDrawingBegins(FrameAction action);
void SendStepCodeAfterDrawing(FrameAction action);

// When the block's instructions are dismissed and its trials' timing
// begins: 100 + the block's number in the script (1 to 12).
void SendBlockCode();
