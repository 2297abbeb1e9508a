#include "shell/sequencer.h"

#include "results/checkpoint.h"
#include "results/results_record.h"
#include "screens/control_builder.h"
#include "shell/main_window.h"

uint32_t ScreenIndex;
const ScreenRecord* CurrentRecord;
WNDPROC ScreenPrevProc;

namespace {

// The timing tools' own steps, when they run instead of a condition's script.
const OwnStep* OwnSteps;
const OwnStep* RunningStep;
const OwnStep* NextStep;
constexpr ScreenEntry kNoEntries[] = {{EntryKind::end, nullptr}};

bool ScriptHasEntry(const ScreenEntry* script, uint32_t index) {
    for (uint32_t i = 0; i <= index; ++i) {
        if (script[i].kind == EntryKind::end) {
            return false;
        }
    }
    return true;
}

// A condition number outside the table (the selector skipped by Ctrl+click
// stores 999) or an index past the script's end would run off the tables:
// the selector is shown again instead, and its answer chooses the condition.
void ReturnToSelectorIfLost() {
    const bool known = Results.condition <= kConditionCount;
    if (known && ScriptHasEntry(ConditionTable[Results.condition], ScreenIndex)) {
        return;
    }
    Results.condition = 0;
    ScreenIndex = 0;
}

// One own step per tick, as the condition's entries below.
void RunNextOwnStep() {
    if (NextStep->run == nullptr) {
        return;
    }
    RunningStep = NextStep++;
    CurrentRecord = RunningStep->record;
    RunningStep->run();
}

}  // namespace

void RunOwnSteps(const OwnStep* steps) {
    OwnSteps = steps;
    NextStep = steps;
}

const OwnStep* RunningOwnStep() {
    return RunningStep;
}

void GoOnAtOwnStep(const OwnStep* next) {
    NextStep = next;
}

const ScreenEntry* CurrentScript() {
    if (OwnSteps != nullptr) {
        return kNoEntries;
    }
    return ConditionTable[Results.condition <= kConditionCount ? Results.condition : 0];
}

void ArmSequencerTick(UINT delay) {
    SetTimer(MainWindow, kSequencerTimerId, delay, SequencerTick);
}

// Runs exactly one script entry per arming: the timer is killed first, the
// handler builds its screen and returns at once.
void CALLBACK SequencerTick(HWND window, UINT, UINT_PTR timerId, DWORD) {
    KillTimer(window, timerId);
    if (OwnSteps != nullptr) {
        RunNextOwnStep();
        return;
    }
    ReturnToSelectorIfLost();
    const ScreenEntry& entry = ConditionTable[Results.condition][ScreenIndex];
    CurrentRecord = entry.record;
    HandlerOf(entry.kind)();
    ++ScreenIndex;
}

void InstallScreenProc(WNDPROC proc) {
    ScreenPrevProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}

void EndScreen() {
    SetWindowLongPtrA(MainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ScreenPrevProc));
    LockWindowUpdate(MainWindow);
    for (ControlSlot& slot : ControlSlots) {
        if (slot.text == nullptr && slot.control == nullptr) {
            break;
        }
        if (slot.control != nullptr) {
            DestroyWindow(slot.control);
        }
        slot = ControlSlot{nullptr, nullptr};
    }
    LockWindowUpdate(nullptr);
    UpdateWindow(MainWindow);
    SetFocus(MainWindow);
    // The pause is timed from here; the checkpoint is written within it.
    ArmSequencerTick(kTickAfterScreen);
    SaveCheckpoint();
}

void CloseStep() {
    SendMessageA(MainWindow, WM_CLOSE, 0, 0);
}
