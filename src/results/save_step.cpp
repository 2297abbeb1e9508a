#include "platform/windows_api.h"
#include "results/checkpoint.h"
#include "results/frame_log.h"
#include "results/results_files.h"
#include "results/results_record.h"
#include "results/session_log.h"
#include "shell/sequencer.h"
#include "shell/trigger_port.h"

namespace {

// Wide, so that a folder whose name has letters outside the ANSI code page
// is found again.
WCHAR SavedDirectory[kPathBufferSize];

}  // namespace

// The step before closing: stamps the end of the run and appends it to both
// results files, "results.bin" first. A folder chosen for one file stays
// current for the next; the directory the run started in is restored after.
// The checkpoint holds the stamped record first, so that a start after a
// crash in the save finds what the save had done and completes the rest.
void SaveResultsStep() {
    Results.endTick = GetTickCount();
    // The last block's frame rows go into the start folder before the save
    // may choose another.
    WaitForFrameLog();
    SaveFinalCheckpoint();
    const DWORD length = GetCurrentDirectoryW(kPathBufferSize, SavedDirectory);
    const bool restorable = length != 0 && length < kPathBufferSize;
    writeResultsBin();
    NoteSavedRunFolder();
    writeResultsTxt();
    // The recording learns that the run is safe; the port's tally is then
    // complete for the session log.
    SendTriggerCode(kCodeResultsSaved);
    FinishTriggerCodes();
    // Beside results.bin, in the folder that took it; never stops the save.
    LogSavedRun();
    if (restorable) {
        SetCurrentDirectoryW(SavedDirectory);
    }
    // Both files hold the run whole: its checkpoint has done its work.
    DiscardCheckpoint();
    ArmSequencerTick(kTickAtStart);
}
