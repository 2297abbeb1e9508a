// The four kinds of form screen: message, title, choice and entry screens.
#pragma once

#include <cstdint>

#include "results/results_record.h"
#include "shell/sequencer.h"

// The record of a message, title or choice screen.
struct FormScreenRecord : ScreenRecord {
    const char* texts;       // a MultiString, in the order the kind gives
    ResultsSlot answerSlot;  // the answer: a u32 field (an entry screen: a text field)
    ResultsSlot timeSlot;    // a u32 field accumulating the time on the screen
};

// The record of an entry screen: the text limit and the edit style added.
struct EntryScreenRecord : FormScreenRecord {
    uint32_t maxLength;
    uint32_t editStyle;
};

// The screens' handlers, run by the sequencer with their record in CurrentRecord.
void RunMessageScreen();
void RunTitleScreen();
void RunChoiceScreen();
void RunEntryScreen();

// Each kind's building of its controls into ControlSlots: entry 0 the hidden
// continue button, entry 1 the body, title or question text, entries 2 on the
// options or the edit field.
void BuildMessageScreen();
void BuildTitleScreen();
void BuildChoiceScreen();
void BuildEntryScreen();

// The kinds' window procedures, in front of the main window's while the
// screen runs.
LRESULT CALLBACK MessageScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TitleScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ChoiceScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EntryScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The procedure of the RevealTimer (kRevealTimerId on the continue button):
// shows the button, once.
void CALLBACK RevealContinueButton(HWND window, UINT message, UINT_PTR timerId, DWORD time);

// Writes the answer and completes the time slot with the time stamp of the
// message being dispatched.
void StoreAnswer(uint32_t answer);
// The same for a screen ended by WM_APP_SKIP: ANSWER_SKIPPED on its first
// showing; a screen shown again (the operator's Goto) keeps what its earlier
// showing stored and adds only its time.
void StoreSkip();
// Completes the time slot and copies the edit field's text into the answer
// buffer, at most maxLength characters and a NUL.
void StoreEntryText();

// Steps shared by the kinds.
const FormScreenRecord& CurrentFormRecord();
HWND ContinueButton();
// Steps 1 to 8 of every build: split the texts, lock the window, the hidden
// continue button and the body text in the 14-point font.
void BuildButtonAndBody();
// The last steps of every build: the operator build's layout overlay, then
// the window is unlocked and drawn.
void FinishBuild();
// Installs the procedure, starts the time and arms the RevealTimer.
void StartFormScreen(WNDPROC proc);
