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
