// What the screen showed of each trial's stream, for the frame log: the
// moment each step's picture was complete in the window, taken while the
// stream runs (a counter read, nothing else), and after the trial the
// refresh clock the program can read. At the block's end the moments become
// refreshes on that clock, and the block's rows go to the frame log.
//
// The participant and operator programs never wait for a vertical blank:
// they read the compositor's clock where it answers, and say so. The
// frame-locked program uses the same clock where it answers, else the
// vertical blanks its pacing waited for.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"
#include "results/frame_log.h"

// The moments of one trial's stream, in counter counts: each step's, and the
// moment the picture after the response replaced the prompt; and with each
// the last vertical blank the program's own waits told (0 when none).
struct StreamMoments {
    int64_t drawn[kStreamSteps + 1];
    int64_t vblank[kStreamSteps + 1];
    int64_t codeSent[kStreamSteps];  // when the step's event code went to the port; 0 none
};

// A refresh clock as read: the moment of one of its takes of the windows'
// content (a vertical blank, or the composition after it), and its period.
struct RefreshClockReading {
    RefreshClock clock = RefreshClock::none;
    int64_t takeCounts = 0;
    double periodCounts = 0;
    int64_t frequency = 0;  // counter counts per second
};

// The refresh clock as the program can read it now, without waiting.
RefreshClockReading ReadRefreshClock();

// The stream's steps in refreshes on the clock: a picture complete at a
// moment is taken at the clock's next take and shown from the refresh after;
// the steps count from the "+". Whether each face and mask frame lasted its
// nominal whole refreshes at the clock's rate (none does at a rate where a
// duration is no whole number of refreshes). Needs a clock.
void StepsShown(const StreamMoments& moments, const RefreshClockReading& reading,
                uint32_t faceDuration, TrialFrames& frames);

// The clock's rate in thousandths of a hertz; 0 without a clock.
uint32_t ClockMilliHz(const RefreshClockReading& reading);

// The hooks of the trial engine, in their order in a block.
void BeginStreamFrames();                // the block's set-up
void WatchImagePaints(HWND image);       // the image control, once created
void OpenStepMoment(uint32_t step);      // a step's tick begins its drawing
void NoteStepDrawn();                    // its drawing and flush are done
void CloseStreamMoments(uint32_t face);  // the closing key: the prompt is replaced
void EndStreamFrames();                  // the block's end: its rows to the frame log

// The cell of the running step's event-code time (the step frameTick has
// just counted), for SendTriggerCode; null outside the log's room.
int64_t* StepCodeSentCell();

// A moment on the performance counter in whole microseconds of that counter.
int64_t CounterMicros(int64_t counts, int64_t frequency);

// The running block's position in the script, from 1.
uint32_t RunningBlockNumber();
