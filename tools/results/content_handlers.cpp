// The content tables name the program's screen handlers beside their records.
// The results tool reads the tables and never runs a screen, so the handlers
// it links are empty.
#include "screens/form_screens.h"
#include "screens/screen_texts.h"
#include "trials/trial_block.h"

void RunMessageScreen() {}
void RunTitleScreen() {}
void RunChoiceScreen() {}
void RunEntryScreen() {}
void StartTrialBlock() {}
void SaveResultsStep() {}
void CloseStep() {}

// Nor does it show a text: the content's records keep empty MultiStrings.
bool ComposeWithScreenTexts(void (*)()) {
    return true;
}
const char* ScreenText(TextId) {
    return "";
}
bool AppendToMultiString(char*&, const char*, const char*) {
    return false;
}
