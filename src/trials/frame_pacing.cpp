// The frame-locked pacing: each step is drawn at once after its vertical
// blank, a nominal D ms lasts D x rate / 1000 refreshes, and a step whose
// vertical blank passed before it was drawn, or whose drawing was not done by
// the compositor's next take, counts its missed refreshes.
#include "trials/frame_pacing.h"

#include <cmath>

#include "platform/windows_api.h"
#include "results/run_provenance.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/frame_schedule.h"
#include "trials/vertical_blank.h"

uint32_t MissedRefreshesInBlock;
bool RefreshPacingOn;

namespace {

// The timer's event comes this long before the step's vertical blank; the
// wait for the vertical blank takes the rest.
constexpr int64_t kLeadMs = 4;
constexpr uint32_t kScheduleSteps = 24;
constexpr uint32_t kBlockCount = sizeof(RunProvenance::missedRefreshes) / sizeof(uint32_t);

uint32_t pacingMilliHz;  // the measured refresh; its interval is RefreshPeriodCounts()
int64_t stepVblank;      // the vertical blank the running step was drawn after
int64_t targetVblank;    // the vertical blank the next step is due at
uint32_t blockPosition;  // the running block's place among the script's blocks, from 0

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

// The running block's place among the trial blocks of its script.
uint32_t RunningBlockPosition() {
    const ScreenEntry* script = CurrentScript();
    uint32_t position = 0;
    for (uint32_t i = 0; i + 1 < ScreenIndex && script[i].handler != nullptr; ++i) {
        if (script[i].handler == StartTrialBlock) {
            ++position;
        }
    }
    return position;
}

// Keys pressed while the step waited for the prompt's vertical blank were
// pressed before the prompt, which the participant program ignores: they are
// dropped rather than scored once the prompt is up.
void DropKeysPressedBeforePrompt() {
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

int64_t Refreshes(double counts) {
    return static_cast<int64_t>(std::llround(counts / RefreshPeriodCounts()));
}

}  // namespace

bool ScheduleFitsRefresh(uint32_t milliHz) {
    for (uint32_t condition = 1; condition <= kConditionCount; ++condition) {
        for (const ScreenEntry* entry = ConditionTable[condition]; entry->handler != nullptr;
             ++entry) {
            if (entry->handler != StartTrialBlock) {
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

// A trial's first step follows the pause after the previous trial in
// milliseconds; it takes the next vertical blank. A later step waits for
// the vertical blank nearest to the one it is due at, and one that came too
// late for it counts the refreshes it missed. A step whose vertical blank the
// display did not tell (its wait failed: the measured clock's prediction
// stands in, or with none the step is drawn at once) counts one missed
// refresh, since nothing confirms what the screen showed.
void WaitForStepVblank(uint32_t step, bool prompt) {
    bool predicted = false;
    int64_t vblank = WaitForPacedVerticalBlank(predicted);
    if (step != 0) {
        while (vblank != 0 && vblank < targetVblank - RefreshPeriodCounts() / 2) {
            vblank = WaitForPacedVerticalBlank(predicted);
        }
        if (vblank != 0) {
            const int64_t late = Refreshes(static_cast<double>(vblank - targetVblank));
            if (late > 0) {
                MissedRefreshesInBlock += static_cast<uint32_t>(late);
            }
        }
    }
    if (vblank == 0 || predicted) {
        MissedRefreshesInBlock += 1;
    }
    stepVblank = vblank != 0 ? vblank : CounterNow();
    if (prompt) {
        DropKeysPressedBeforePrompt();
    }
}

// The picture is painted now rather than when the message loop comes to it,
// and the drawing must be done before the compositor's take at the next
// vertical blank (within the last tenth of the refresh counts as too late:
// the wait's time lies a little after the vertical blank itself). A drawing
// that was not shows a refresh late: the step counts from there.
void CheckStepDrawnInTime() {
    UpdateWindow(ImageControl());
    UpdateWindow(MarkControl());
    GdiFlush();
    const double periodCounts = RefreshPeriodCounts();
    const double sinceVblank = static_cast<double>(CounterNow() - stepVblank);
    const double lastMoment = periodCounts * 0.9;
    if (sinceVblank >= lastMoment) {
        const auto overrun = static_cast<int64_t>((sinceVblank - lastMoment) / periodCounts) + 1;
        MissedRefreshesInBlock += static_cast<uint32_t>(overrun);
        stepVblank += static_cast<int64_t>(std::llround(static_cast<double>(overrun) * periodCounts));
    }
}

void ArmStepAfterRefreshes(uint32_t delay) {
    const uint32_t refreshes = RefreshesFor(delay, pacingMilliHz);
    targetVblank =
        stepVblank + static_cast<int64_t>(std::llround(refreshes * RefreshPeriodCounts()));
    const int64_t ms = (targetVblank - CounterNow()) * 1000 / CounterFrequency() - kLeadMs;
    ArmTrialEvent(static_cast<UINT>(ms < 1 ? 1 : ms));
}

void PaceByRefreshes(const RefreshMeasurement& measured) {
    pacingMilliHz = measured.refreshMilliHz;
    UseRefreshPeriod(measured.periodCounts);
    RefreshPacingOn = measured.refreshMilliHz != 0;
}

void BeginCountingMissedRefreshes() {
    MissedRefreshesInBlock = 0;
    blockPosition = RunningBlockPosition();
}

void StoreMissedRefreshes() {
    if (blockPosition < kBlockCount) {
        CurrentProvenance.missedRefreshes[blockPosition] = MissedRefreshesInBlock;
    }
}
