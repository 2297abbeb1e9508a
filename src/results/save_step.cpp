#include "platform/windows_api.h"
#include "results/checkpoint.h"
#include "results/results_files.h"
#include "results/results_record.h"
#include "results/session_log.h"
#include "shell/sequencer.h"

namespace {

char SavedDirectory[kPathBufferSize];

}  // namespace

// The step before closing: stamps the end of the run and appends it to both
// results files, "results.bin" first. A folder chosen for one file stays
// current for the next; the directory the run started in is restored after.
void SaveResultsStep() {
    Results.endTick = GetTickCount();
    GetCurrentDirectoryA(sizeof SavedDirectory, SavedDirectory);
    writeResultsBin();
    NoteSavedRunFolder();
    writeResultsTxt();
    // Beside results.bin, in the folder that took it; never stops the save.
    LogSavedRun();
    // Both files hold the run whole: its checkpoint has done its work.
    DiscardCheckpoint();
    SetCurrentDirectoryA(SavedDirectory);
    ArmSequencerTick(kTickAtStart);
}
