/*
 * Supplies the handler and script tables that the sequencer walks, with one simple screen for the
 * real ones. Starting a screen installs its window procedure, subtracts the start tick from its
 * time slot and logs the start. An answer or skip message then stores the answer, completes the
 * time and ends the screen. CurrentRecord tells both halves which result slots to use.
 */
#include "stand_in_content.h"

#include "platform/sim/sim_internal.h"
#include "shell/main_window.h"

namespace {

const StandInRecord& Running() {
    return *static_cast<const StandInRecord*>(CurrentRecord);
}

// The slot holds earlier showings minus the start tick, so adding the message's time leaves the
// total: 0 - 5510 + 5760 = 250, with unsigned wrap-around.
void Finish(uint32_t answer) {
    WriteResultsU32(Running().answerSlot, answer);
    WriteResultsU32(Running().timeSlot, ReadResultsU32(Running().timeSlot) + LoopMessage.time);
    EndScreen();
}

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TEST_ANSWER:
            Finish(static_cast<uint32_t>(wParam));
            return 0;
        case WM_APP_SKIP:
            Finish(ANSWER_SKIPPED);
            return 0;
        default:
            return CallWindowProcA(ScreenPrevProc, window, message, wParam, lParam);
    }
}

void RunStandIn() {
    InstallScreenProc(StandInProc);
    WriteResultsU32(Running().timeSlot, ReadResultsU32(Running().timeSlot) - GetTickCount());
    // The sequencer has not yet moved past this entry, hence the + 1.
    StartedScreens().push_back({Running().name, sim::Now(), ScreenIndex + 1});
}

// Each title result takes 8 bytes, the answer first and the time 4 bytes on.
ResultsSlot Title(int k) {
    return SlotOf(offsetof(ResultsRecord, titleResults) + 8 * static_cast<size_t>(k));
}

const StandInRecord kSelector = {
    {"selector", kRevealNever}, 0, SlotOf(offsetof(ResultsRecord, conditionTime))};
const StandInRecord kFirst = {{"first", 100}, Title(0), Title(0) + 4};
const StandInRecord kSecond = {{"second", 100}, Title(1), Title(1) + 4};
const StandInRecord kFourth = {{"fourth", 100}, Title(3), Title(3) + 4};

constexpr ScreenEntry kEnd = {EntryKind::end, nullptr};
constexpr ScreenEntry kSave = {EntryKind::saveResults, nullptr};
constexpr ScreenEntry kClose = {EntryKind::close, nullptr};

constexpr ScreenEntry Selector() {
    return {EntryKind::choiceScreen, &kSelector};
}
// The entry keeps the record's address, so the record must outlive the script.
constexpr ScreenEntry Screen(const StandInRecord& record) {
    return {EntryKind::titleScreen, &record};
}

const ScreenEntry kSelectorScript[] = {Selector(), kEnd};

// Every condition: the selector, two screens, then the save and close steps.
// Condition 4 shows its first screen twice, as an operator's jump back would.
const ScreenEntry kPlainScript[] = {Selector(), Screen(kFirst), Screen(kSecond),
                                    kSave,      kClose,         kEnd};
const ScreenEntry kFourthScript[] = {Selector(), Screen(kFourth), Screen(kFourth),
                                     kSave,      kClose,          kEnd};

}  // namespace

// Nothing here empties the list, and the tests' exact counts need it empty at their start.
std::vector<ScreenStart>& StartedScreens() {
    static std::vector<ScreenStart> started;
    return started;
}

// Every screen kind is the stand-in; the save and the close are the
// program's.
const ScreenHandler EntryHandlers[kEntryKindCount] = {
    nullptr, RunStandIn, RunStandIn, RunStandIn, RunStandIn, RunStandIn, SaveResultsStep, CloseStep,
};

// Indexed by condition; 0, none chosen yet, shows just the selector.
const ScreenEntry* const ConditionTable[kConditionCount + 2] = {
    kSelectorScript, kPlainScript, kPlainScript, kPlainScript,
    kFourthScript,   kPlainScript, kPlainScript, nullptr};
