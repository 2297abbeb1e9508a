// The screen sequencer: the script model, the walk through the current
// condition's script one timer tick at a time, and EndScreen, by which every
// screen finishes.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"

// Sent synchronously to the main window: ends the running screen as skipped.
inline constexpr UINT WM_APP_SKIP = WM_APP + 1;
// Posted by the trial timer's callback: one step of the frame schedule.
inline constexpr UINT WM_APP_TICK = WM_APP + 100;

// The answer of a button screen ended by WM_APP_SKIP.
inline constexpr uint32_t ANSWER_SKIPPED = 999;

// The fixed window-timer identifiers of the main window and its controls.
inline constexpr UINT_PTR kSequencerTimerId = 1;
inline constexpr UINT_PTR kRevealTimerId = 2;

// Delays of the sequencer's tick.
inline constexpr UINT kTickAtStart = 0;
inline constexpr UINT kTickAfterScreen = 500;

// The head that every screen record begins with. The kinds' records extend it.
struct ScreenRecord {
    // The label in the operator menu; the empty text in the participant build.
    const char* name;
    // Milliseconds until a form screen's hidden continue button shows;
    // kRevealNever means the timer never shows it.
    uint32_t revealDelay;
};

inline constexpr uint32_t kRevealNever = 2147483647;

// Starts a script step. It finds its parameters in CurrentRecord.
using ScreenHandler = void (*)();

// What a script step does. The scripts name the kind; the program that runs
// them maps each kind to its handler (EntryHandlers), so that a program that
// only reads the scripts (the results tool) links no screen.
enum class EntryKind : uint8_t {
    end,            // ends a script
    choiceScreen,   // RunChoiceScreen
    titleScreen,    // RunTitleScreen
    messageScreen,  // RunMessageScreen
    entryScreen,    // RunEntryScreen
    trialBlock,     // StartTrialBlock
    saveResults,    // SaveResultsStep
    close,          // CloseStep
};
inline constexpr uint32_t kEntryKindCount = static_cast<uint32_t>(EntryKind::close) + 1;

struct ScreenEntry {
    EntryKind kind;
    const ScreenRecord* record;  // null for the save, the close and the end
};

// The handler of each kind, by its number (null for end): the experiment's
// programs link shell/entry_handlers.cpp, the shell's tests stand-ins.
extern const ScreenHandler EntryHandlers[kEntryKindCount];
inline ScreenHandler HandlerOf(EntryKind kind) {
    return EntryHandlers[static_cast<uint32_t>(kind)];
}

// A script is an array of entries ended by one of kind end. The table holds
// the selector script at index 0 and the scripts of conditions 1 to 6,
// followed by a null reference.
inline constexpr uint32_t kConditionCount = 6;
extern const ScreenEntry* const ConditionTable[kConditionCount + 2];

// Sequencer state.
extern uint32_t ScreenIndex;               // next entry to run in the current script
extern const ScreenRecord* CurrentRecord;  // record of the entry started last
extern WNDPROC ScreenPrevProc;             // the handler the running screen displaced

// The script of the current condition (the condition field of the results).
// While a program's own steps run (below), a script without entries: they
// hold none of the experiment's blocks.
const ScreenEntry* CurrentScript();

// The seam of the timing tools, which run the trial engine on a script of
// their own steps instead of a condition's: each step is one of the tool's
// functions and the record it finds in CurrentRecord. Set before the
// program's entry; the sequencer then walks the steps from the first, one
// per tick, until one with a null function.
struct OwnStep {
    ScreenHandler run;
    const ScreenRecord* record;
};
void RunOwnSteps(const OwnStep* steps);
// The own step running now, and the one the next tick runs instead of the
// step after it (a step of the same script).
const OwnStep* RunningOwnStep();
void GoOnAtOwnStep(const OwnStep* next);

// Arms the one-shot sequencer tick on the main window.
void ArmSequencerTick(UINT delay);
void CALLBACK SequencerTick(HWND window, UINT message, UINT_PTR timerId, DWORD time);

// Installs a screen's message handler in front of the main window's current
// one and keeps the displaced one in ScreenPrevProc.
void InstallScreenProc(WNDPROC proc);

// Every screen calls this exactly once when it finishes, answered or skipped.
void EndScreen();

// The two steps without a record at the end of every condition script.
void SaveResultsStep();
void CloseStep();
