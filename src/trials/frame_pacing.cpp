// The frame-locked pacing: each step is drawn at a fixed phase of the
// refresh, about half a refresh after the vertical blank it is due at, so
// that its picture is complete long before a compositor that takes the
// windows' content a little after the next vertical blank comes to it. A
// nominal D ms lasts D x rate / 1000 refreshes. The vertical blanks are
// those of a fitted refresh clock (the measured interval, its phase taken
// from the waits' times), never the moment a wait returned: a step whose
// drawing ended after the next vertical blank on that clock counts the
// refreshes it missed, and one whose drawing ended in time is no miss however
// late the wait woke.
#include "trials/frame_pacing.h"

#include <algorithm>
#include <cmath>

#include "platform/windows_api.h"
#include "results/run_provenance.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/frame_schedule.h"
#include "trials/refresh_clock.h"
#include "trials/vertical_blank.h"

uint32_t MissedRefreshesInBlock;
bool RefreshPacingOn;

namespace {

// The timer's event comes this long before the step's vertical blank; the
// wait for the vertical blank takes the rest.
constexpr int64_t kLeadMs = 4;
constexpr uint32_t kScheduleSteps = 24;
constexpr uint32_t kBlockCount = sizeof(RunProvenance::missedRefreshes) / sizeof(uint32_t);

uint32_t pacingMilliHz;    // the measured refresh, which sets each duration's refreshes
int64_t stepVblank;        // the vertical blank the running step is shown after, on the clock
int64_t targetVblank;      // the vertical blank the next step is due at, on the clock
RefreshClock fittedClock;  // the refresh clock fitted to the waits' times
int64_t drawingStart;      // when the running step's drawing began
bool stepIsDue;            // the running step is due at a vertical blank (not a trial's first)
uint32_t blockPosition;    // the running block's place among the script's blocks, from 0
// The compositor's count at the running block's start; whether it answered.
CompositorFrameCounts compositorAtStart;
bool compositorAnswered;

// The longest drawings of the last steps, which set how late in the refresh a
// step can be drawn and still be complete before the next vertical blank.
constexpr uint32_t kDrawingsKept = 16;
int64_t drawingCounts[kDrawingsKept];
uint32_t drawingsNoted;

constexpr char kCaption[] = "maskface-framelocked";
constexpr char kNoVblankText[] =
    "Programmet finner ikke skjermens vertikale blanking (verken "
    "D3DKMTWaitForVerticalBlankEvent eller DwmGetCompositionTimingInfo) og kan "
    "derfor ikke vise bildene i et helt antall skjermoppdateringer.\n\n"
    "Bruk maskface.exe (deltakerprogrammet), som styrer tiden i millisekunder.\n\n"
    "Programmet avsluttes uten \345 starte et fors\370k.";
constexpr char kRateFormat[] =
    "Skjermen oppdateres med %u,%02u Hz (m\345lt). Ved denne frekvensen er ikke alle "
    "varighetene i fors\370ket (20, 40, 60, 80, 100 og 400 ms) et helt antall "
    "skjermoppdateringer, og dette programmet kan ikke vise dem riktig.\n\n"
    "Frekvenser som virker: 50, 100, 150, 200 Hz ... Still inn skjermen p\345 100 Hz, "
    "eller bruk maskface.exe (deltakerprogrammet), som styrer tiden i millisekunder.\n\n"
    "Programmet avsluttes uten \345 starte et fors\370k.";

[[noreturn]] void RefuseToRun(const char* text) {
    MessageBoxA(nullptr, text, kCaption, MB_ICONEXCLAMATION | MB_TASKMODAL);
    ExitProcess(1);
}

// Keys pressed while the step waited for the prompt's vertical blank were
// pressed before the prompt, which the participant program ignores: they are
// dropped rather than scored once the prompt is up.
void DropKeysPressedBeforePrompt() {
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

// Refreshes and counts on the fitted clock.
int64_t Refreshes(double counts) {
    return static_cast<int64_t>(std::llround(counts / ClockSlope(fittedClock)));
}

int64_t CountsOf(double refreshes) {
    return static_cast<int64_t>(std::llround(refreshes * ClockSlope(fittedClock)));
}

// The step's drawing begins this long after its vertical blank: half a
// refresh, or earlier where the longest recent drawing would not end in time
// for the next vertical blank (with a twentieth of a refresh to spare) but
// could if begun earlier. A
// drawing longer than that misses its refresh however early it begins, and
// beginning early would only put the next drawings where a compositor may be
// taking the content.
int64_t DrawingPhaseCounts() {
    int64_t longest = 0;
    for (uint32_t i = 0; i < kDrawingsKept && i < drawingsNoted; ++i) {
        longest = std::max(longest, drawingCounts[i]);
    }
    const int64_t half = CountsOf(0.5);
    const int64_t latest = CountsOf(0.95) - longest;
    return latest < 0 ? half : std::min(half, latest);
}

void NoteDrawing(int64_t counts) {
    drawingCounts[drawingsNoted++ % kDrawingsKept] = counts;
}

}  // namespace

bool ScheduleFitsRefresh(uint32_t milliHz) {
    for (uint32_t condition = 1; condition <= kConditionCount; ++condition) {
        for (const ScreenEntry* entry = ConditionTable[condition]; entry->kind != EntryKind::end;
             ++entry) {
            if (entry->kind != EntryKind::trialBlock) {
                continue;
            }
            const auto* block = static_cast<const TrialBlockRecord*>(entry->record);
            for (uint32_t step = 0; step < kScheduleSteps; ++step) {
                const uint32_t delay = FrameStepAt(step, block->faceDuration).delay;
                if (delay != 0 && !FitsRefresh(delay, milliHz)) {
                    return false;
                }
            }
        }
    }
    return true;
}

void CheckDisplayForPacing() {
    if constexpr (!kFrameLocked) {
        CurrentProvenance.refreshMilliHz = StatedRefreshMilliHz();
        return;
    }
    CurrentProvenance.frameLocked = 1;
    // Without either vertical-blank call nothing is measured.
    const RefreshMeasurement measured = MeasureRefresh(1000);
    if (measured.refreshMilliHz == 0) {
        RefuseToRun(kNoVblankText);
    }
    CurrentProvenance.refreshMilliHz = measured.refreshMilliHz;
    PaceByRefreshes(measured);
    if (!ScheduleFitsRefresh(pacingMilliHz)) {
        char text[1024];
        // Hundredths of a hertz, rounded.
        const uint32_t centiHz = (pacingMilliHz + 5) / 10;
        FormatText(text, kRateFormat, centiHz / 100, centiHz % 100);
        RefuseToRun(text);
    }
}

namespace {

// A trial's first step follows the pause after the previous trial in
// milliseconds; it takes the next vertical blank. A later step waits for the
// vertical blank it is due at (one that came later: the step is drawn at
// once, and counts if its picture misses the refresh). A step whose vertical
// blank nothing confirmed (the kernel's wait and the compositor's clock both
// failed, and the measured clock predicts it) is held a refresh, so that no
// picture is shown for less than its time, and counts as one missed refresh;
// with no clock at all it is drawn at once, counts one, and false is
// returned. Otherwise it returns at the step's moment in the refresh.
bool WaitForStepMoment(uint32_t step) {
    const double period = RefreshPeriodCounts();
    bool predicted = false;
    int64_t told = WaitForPacedVerticalBlank(predicted);
    if (step != 0) {
        while (told != 0 && told < targetVblank - period / 2) {
            told = WaitForPacedVerticalBlank(predicted);
        }
    }
    stepIsDue = step != 0;
    if (told == 0 || period <= 0) {
        MissedRefreshesInBlock += 1;
        stepVblank = CounterNow();
        return false;
    }
    const int64_t vblank = ClockTakeWake(fittedClock, told, !predicted);
    // The waits' predictions after a failure go by the fitted interval.
    UseRefreshPeriod(ClockSlope(fittedClock));
    // The due vertical blank on the fitted clock; a later one leaves the
    // drawing to begin at once.
    const int64_t late =
        step != 0 ? std::max<int64_t>(0, Refreshes(static_cast<double>(vblank - targetVblank))) : 0;
    stepVblank = vblank - CountsOf(static_cast<double>(late));
    if (predicted) {
        MissedRefreshesInBlock += 1;
        stepVblank += CountsOf(1);
    }
    WaitForCounter(stepVblank + DrawingPhaseCounts());
    return true;
}

// The picture is painted now rather than when the message loop comes to it.
void PaintStepNow() {
    UpdateWindow(ImageControl());
    UpdateWindow(MarkControl());
    GdiFlush();
}

// A drawing done before the next vertical blank on the clock is in time; one
// done later shows that many refreshes late: each is counted (a trial's first
// step is due at no vertical blank, so it only begins later), and the step's
// vertical blank moves to where it showed, so that it keeps its refreshes.
void CountLateRefreshesAndMoveStep() {
    const int64_t now = CounterNow();
    NoteDrawing(now - drawingStart);
    const double periodCounts = ClockSlope(fittedClock);
    if (periodCounts <= 0) {
        return;
    }
    const auto overrun =
        static_cast<int64_t>(std::floor(static_cast<double>(now - stepVblank) / periodCounts));
    if (overrun > 0) {
        if (stepIsDue) {
            MissedRefreshesInBlock += static_cast<uint32_t>(overrun);
        }
        stepVblank += CountsOf(static_cast<double>(overrun));
    }
}

}  // namespace

void BeginRefreshPacedStep(uint32_t step, bool prompt) {
    if (!WaitForStepMoment(step)) {
        drawingStart = stepVblank;
        return;
    }
    if (prompt) {
        DropKeysPressedBeforePrompt();
    }
    drawingStart = CounterNow();
}

void EndRefreshPacedStep() {
    PaintStepNow();
    CountLateRefreshesAndMoveStep();
}

void ArmStepAfterRefreshes(uint32_t delay) {
    const uint32_t refreshes = RefreshesFor(delay, pacingMilliHz);
    targetVblank = stepVblank + CountsOf(refreshes);
    const int64_t ms = (targetVblank - CounterNow()) * 1000 / CounterFrequency() - kLeadMs;
    ArmTrialEvent(static_cast<UINT>(ms < 1 ? 1 : ms));
}

void PaceByRefreshes(const RefreshMeasurement& measured) {
    pacingMilliHz = measured.refreshMilliHz;
    UseRefreshPeriod(measured.periodCounts);
    RefreshPacingOn = measured.refreshMilliHz != 0;
    StartRefreshClock(fittedClock, measured.periodCounts);
}

void BeginCountingMissedRefreshes() {
    MissedRefreshesInBlock = 0;
}

void BeginCompositorCount() {
    blockPosition = RunningBlockPosition();
    compositorAnswered = ReadCompositorFrameCounts(compositorAtStart);
}

// The block's own frames: the counts' growth since its start (a count that
// went back, as after the compositor restarted, tells nothing).
void StoreCompositorCount() {
    CompositorFrameCounts atEnd;
    if (blockPosition >= kBlockCount || !compositorAnswered || !ReadCompositorFrameCounts(atEnd) ||
        atEnd.missed < compositorAtStart.missed || atEnd.dropped < compositorAtStart.dropped) {
        return;
    }
    CurrentProvenance.compositorCounted[blockPosition] = 1;
    CurrentProvenance.compositorMissed[blockPosition] = static_cast<uint32_t>(
        std::min<uint64_t>(atEnd.missed - compositorAtStart.missed, UINT32_MAX));
    CurrentProvenance.compositorDropped[blockPosition] = static_cast<uint32_t>(
        std::min<uint64_t>(atEnd.dropped - compositorAtStart.dropped, UINT32_MAX));
}

void StoreMissedRefreshes() {
    if (blockPosition < kBlockCount) {
        CurrentProvenance.missedRefreshes[blockPosition] = MissedRefreshesInBlock;
    }
}
