#include "trials/stream_frames.h"

#include <cmath>
#include <cstring>

#include "shell/sequencer.h"
#include "shell/trigger_port.h"
#include "trials/block_state.h"
#include "trials/frame_schedule.h"
#include "trials/vertical_blank.h"

namespace {

// The running block's trials, by their place in the order shown.
StreamMoments Moments[kFrameLogTrialRoom];
RefreshClockReading Readings[kFrameLogTrialRoom];
uint32_t FacePictures[kFrameLogTrialRoom];
uint32_t ClosedTrials;
// The compositor's clock as last read: at the block's start or after the
// trial before.
CompositorClockReading LastCompositorReading;
bool LastCompositorKnown;

// The moment being taken: the running step's, or the prompt's end; null
// between trials. A step's picture is complete once its tick's drawing is
// done and, where the image control was given a new picture, once the
// control has painted it (the participant program lets the message loop
// paint it after the tick; later repaints of the same picture do not count).
int64_t* OpenMoment;
bool PaintSeen;
// The blank only takes the "+" away, which the control's painting does as it
// begins (its erase): its moment is then, not the painting's end.
bool AtPaintStart;

WNDPROC ImagePreviousProc;

LRESULT CALLBACK ImagePaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const int64_t began = message == WM_PAINT ? CounterNow() : 0;
    const LRESULT result = CallWindowProcA(ImagePreviousProc, window, message, wParam, lParam);
    if (message == WM_PAINT && OpenMoment != nullptr && !PaintSeen) {
        PaintSeen = true;
        *OpenMoment = AtPaintStart ? began : CounterNow();
    }
    return result;
}

// Index of the first take after the moment on the clock whose takes fall at
// `take` and every period after and before it: a picture complete at a take
// itself waits for the next.
int64_t TakeAfter(int64_t moment, int64_t take, double period) {
    return static_cast<int64_t>(std::floor(static_cast<double>(moment - take) / period)) + 1;
}

// The compositor's clock now, its period the mean since its last reading
// (the stated one where the count did not move), so that the moments of the
// trial in between are placed on the refreshes the clock counted.
RefreshClockReading ReadCompositorSinceLast() {
    RefreshClockReading reading;
    CompositorClockReading now;
    if (!ReadCompositorClock(now)) {
        LastCompositorKnown = false;
        return reading;
    }
    reading.clock = RefreshClock::compositorClock;
    reading.takeCounts = now.take;
    reading.periodCounts = now.statedPeriod;
    const CompositorClockReading& last = LastCompositorReading;
    if (LastCompositorKnown && now.refreshCount > last.refreshCount && now.vblank > last.vblank) {
        reading.periodCounts = static_cast<double>(now.vblank - last.vblank) /
                               static_cast<double>(now.refreshCount - last.refreshCount);
    }
    LastCompositorReading = now;
    LastCompositorKnown = true;
    return reading;
}

}  // namespace

RefreshClockReading ReadRefreshClock() {
    RefreshClockReading reading = ReadCompositorSinceLast();
    if (reading.clock == RefreshClock::none && LastToldVerticalBlank() != 0 &&
        RefreshPeriodCounts() > 0) {
        reading.clock = RefreshClock::kernelVblank;
        reading.takeCounts = LastToldVerticalBlank();
        reading.periodCounts = RefreshPeriodCounts();
    }
    reading.frequency = CounterFrequency();
    return reading;
}

uint32_t ClockMilliHz(const RefreshClockReading& reading) {
    if (reading.clock == RefreshClock::none || reading.periodCounts <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(
        std::llround(static_cast<double>(reading.frequency) * 1000.0 / reading.periodCounts));
}

void StepsShown(const StreamMoments& moments, const RefreshClockReading& reading,
                uint32_t faceDuration, TrialFrames& frames) {
    const double period = reading.periodCounts;
    // By the kernel's clock the takes are placed from the vertical blanks the
    // steps waited for: each wait wakes a little after its blank, so the
    // earliest of them, against the others on the measured period, lies
    // nearest to the blanks themselves.
    int64_t take = reading.takeCounts;
    if (reading.clock == RefreshClock::kernelVblank && moments.vblank[0] != 0) {
        take = moments.vblank[0];
        for (uint32_t step = 1; step <= kStreamSteps; ++step) {
            if (moments.vblank[step] == 0) {
                continue;
            }
            const double blanks =
                std::round(static_cast<double>(moments.vblank[step] - moments.vblank[0]) / period);
            const auto placed = static_cast<int64_t>(
                std::llround(static_cast<double>(moments.vblank[step]) - blanks * period));
            take = placed < take ? placed : take;
        }
    }
    // The refresh after each moment's take, counted from the "+"'s.
    int64_t first[kStreamSteps + 1];
    const int64_t origin = TakeAfter(moments.drawn[0], take, period);
    for (uint32_t step = 0; step <= kStreamSteps; ++step) {
        first[step] = TakeAfter(moments.drawn[step], take, period) - origin;
    }
    const uint32_t milliHz = ClockMilliHz(reading);
    bool exact = true;
    for (uint32_t step = 0; step < kStreamSteps; ++step) {
        StepShown& shown = frames.steps[step];
        shown.firstRefresh = static_cast<uint32_t>(first[step]);
        shown.refreshes = static_cast<uint32_t>(first[step + 1] - first[step]);
        const FrameStep frame = FrameStepAt(step, faceDuration);
        if (frame.action == FrameAction::mask || frame.action == FrameAction::face) {
            exact = exact && !OffNominal(shown.refreshes, frame.delay, milliHz);
        }
    }
    frames.exact = exact ? FramesExact::yes : FramesExact::no;
}

int64_t* StepCodeSentCell() {
    if (trialPos >= kFrameLogTrialRoom || frameTick == 0 || frameTick > kStreamSteps) {
        return nullptr;
    }
    return &Moments[trialPos].codeSent[frameTick - 1];
}

int64_t CounterMicros(int64_t counts, int64_t frequency) {
    if (frequency <= 0) {
        return 0;
    }
    return counts / frequency * 1000000 + counts % frequency * 1000000 / frequency;
}

// The running entry, the one before ScreenIndex, counts too.
uint32_t RunningBlockNumber() {
    return TrialBlocksAmongFirst(ScreenIndex);
}

void BeginStreamFrames() {
    ClosedTrials = 0;
    OpenMoment = nullptr;
    LastCompositorKnown = false;
    ReadCompositorSinceLast();
}

void WatchImagePaints(HWND image) {
    ImagePreviousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(image, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ImagePaintProc)));
}

void OpenStepMoment(uint32_t step) {
    if (trialPos >= kFrameLogTrialRoom || step >= kStreamSteps) {
        OpenMoment = nullptr;
        return;
    }
    OpenMoment = &Moments[trialPos].drawn[step];
    *OpenMoment = 0;
    Moments[trialPos].vblank[step] = LastToldVerticalBlank();
    PaintSeen = false;
    AtPaintStart = FrameStepAt(step, 0).action == FrameAction::fixationOff;
}

void NoteStepDrawn() {
    if (OpenMoment != nullptr && !(AtPaintStart && PaintSeen)) {
        *OpenMoment = CounterNow();
    }
}

// The trial's clock is read in the pause after it, where reading costs the
// stream nothing.
void CloseStreamMoments(uint32_t face) {
    if (trialPos >= kFrameLogTrialRoom) {
        OpenMoment = nullptr;
        return;
    }
    FacePictures[trialPos] = face;
    Readings[trialPos] = ReadRefreshClock();
    OpenMoment = &Moments[trialPos].drawn[kStreamSteps];
    *OpenMoment = CounterNow();
    Moments[trialPos].vblank[kStreamSteps] = LastToldVerticalBlank();
    PaintSeen = false;
    AtPaintStart = false;
    ClosedTrials = trialPos + 1;
}

namespace {

BlockFrames Block;

}  // namespace

void EndStreamFrames() {
    // The last prompt stays until the controls go, unless the blank after it
    // was painted while the feedback box was up.
    if (OpenMoment != nullptr && ClosedTrials > 0 &&
        OpenMoment == &Moments[ClosedTrials - 1].drawn[kStreamSteps] && !PaintSeen) {
        *OpenMoment = CounterNow();
    }
    OpenMoment = nullptr;
    // The codes still on their way keep the time they were handed over at.
    SettleTriggerCodes();
    const int64_t frequency = CounterFrequency();
    std::memset(&Block, 0, sizeof Block);
    Block.block = RunningBlockNumber();
    Block.trialCount = ClosedTrials;
    for (uint32_t k = 0; k < ClosedTrials; ++k) {
        TrialFrames& trial = Block.trials[k];
        trial.trial = k + 1;
        trial.facePicture = FacePictures[k];
        trial.clock = Readings[k].clock;
        trial.refreshMilliHz = ClockMilliHz(Readings[k]);
        if (trial.clock != RefreshClock::none) {
            StepsShown(Moments[k], Readings[k], blockRecord->faceDuration, trial);
        }
        for (uint32_t step = 0; step < kStreamSteps; ++step) {
            const int64_t sent = Moments[k].codeSent[step];
            trial.codeSentMicros[step] = sent != 0 ? CounterMicros(sent, frequency) : 0;
        }
    }
    LogBlockFrames(Block);
}
