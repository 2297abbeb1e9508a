// The running block's state, shared by its set-up and teardown and by the
// presentation of its trials. Static; a block's set-up overwrites it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/windows_api.h"
#include "trials/trial_block.h"

inline constexpr uint32_t kTrialListRoom = 200;

extern const TrialBlockRecord* blockRecord;  // the running block's record
extern uint32_t trialPos;                    // position within the block's order
extern uint32_t frameTick;                   // steps of the frame schedule done in this trial
extern uint32_t responseOpen;                // "D"/"K" keys are scored
// The one word the multimedia timer's thread shares with the GUI thread: the
// armed one-shot event, 0 when none.
extern std::atomic<uint32_t> pendingEvent;
static_assert(std::atomic<uint32_t>::is_always_lock_free,
              "the timer's thread and the GUI thread share this word without locks");
// The current trial has had a "D"/"K" key. Kept apart from firstRt, which is
// 0 both before the first key and after a first key measured at 0 ms.
extern bool trialAnswered;
extern uint32_t rtSum;         // reaction times of the keys that closed the trials
extern uint32_t trialsDone;    // trials closed
extern uint32_t firstCorrect;  // trials whose first key was correct
extern const TrialSpec* trialListCopy[kTrialListRoom];
// The running block's trial order and correct keys, drawn at its set-up. The
// record receives them with its answers (StoreBlockOrder).
extern uint32_t blockOrder[kTrialListRoom];
extern uint32_t blockKeys[kTrialListRoom];

// The running block's place among the trial blocks of its script, from 0.
uint32_t RunningBlockPosition();
// The trial blocks among the current script's first `entries` entries.
uint32_t TrialBlocksAmongFirst(uint32_t entries);

// The block's controls, ControlSlots entries 0 to 3.
HWND ImageControl();
HWND MarkControl();

// Element i of one of the running block's arrays in the results record.
uint32_t BlockValue(ResultsSlot array, uint32_t i);
void SetBlockValue(ResultsSlot array, uint32_t i, uint32_t value);

// A block run again in the same run (the operator's Goto) would find the
// first run's answers: every key would count as a correction and the new
// first responses would be lost. Each run of a block records itself whole,
// from its first prompt on: a run left before that keeps the earlier answers
// and the order they were given in. Clears the answers and stores the order.
void ClearBlockAnswers();
// Writes the running block's order and keys into its arrays of the record.
void StoreBlockOrder();

// The block's message handler and the multimedia timer's callback.
LRESULT CALLBACK TrialBlockProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK TrialTimerCallback(UINT eventId, UINT message, DWORD_PTR userValue,
                                 DWORD_PTR reserved1, DWORD_PTR reserved2);
// Arms the one-shot event of the next step and notes it.
void ArmTrialEvent(UINT delay);

void OnTrialTick();
void OnTrialKey(WPARAM character);
void DrawFixation(bool show);
void ShowMaskFrame();
void ShowFaceFrame();
void OpenResponseWindow();
void DrawErrorMark(bool show);
void NextTrial();
// wvsprintfA with its arguments given in the call (1024 characters at most).
int FormatText(char* buffer, const char* format, ...);
void ShowBlockFeedback();
