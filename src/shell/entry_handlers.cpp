// The handlers of the experiment's entry kinds, as its programs run them. Kept
// beside the content rather than in it: the results tool reads the scripts
// and links no screen.
#include "screens/form_screens.h"
#include "shell/sequencer.h"
#include "trials/trial_block.h"

const ScreenHandler EntryHandlers[kEntryKindCount] = {
    nullptr,        RunChoiceScreen, RunTitleScreen,  RunMessageScreen,
    RunEntryScreen, StartTrialBlock, SaveResultsStep, CloseStep,
};
