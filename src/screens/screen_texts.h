// The texts the screens show, read from the program's own catalogue resource
// (screens/text_catalogue.h) when a screen first needs one.
#pragma once

#include "screens/text_catalogue.h"

// Reads the catalogue resource once, then runs the composers registered with
// ComposeWithScreenTexts. A program whose catalogue is missing or damaged
// shows a box that says so and ends with exit code 1.
void LoadScreenTexts();

// A text of the catalogue (read at the first call).
const char* ScreenText(TextId id);

// Registers a function that puts the catalogue's texts into the screen
// records' MultiStrings; it runs once, when the catalogue is read. The content
// registers its own at static initialisation; the value is true.
bool ComposeWithScreenTexts(void (*compose)());

// Appends text and its NUL to a MultiString being written at `at`, of which
// `end` is the end; false (the MultiString cut there) when it does not fit.
bool AppendToMultiString(char*& at, const char* end, const char* text);
