#include "results/results_record.h"
#include "shell/sequencer.h"

// The step before closing: stamps the end of the run and writes the results;
// the next entry follows at once.
void SaveResultsStep() {
    Results.endTick = GetTickCount();
    ArmSequencerTick(kTickAtStart);
}
