// The timing check's vertical blanks and what they tell of the traced steps.
#include "display_check.h"

#include <cmath>

#include "shell/sequencer.h"
#include "timing_run.h"
#include "trials/block_state.h"
#include "trials/frame_pacing.h"
#include "trials/vertical_blank.h"

namespace {

constexpr uint32_t kFirstMs = 1000;
constexpr uint32_t kLaterMs = 250;
// Room for some 30 s of vblanks at 144 Hz: the first second and a quarter
// second after each block, with room to spare.
constexpr uint32_t kVblankRoom = 4096;

// Times from every noting step gather here in one rising run, never cleared, so a single clock is
// fitted across the blocks; the gaps are the blocks themselves.
int64_t vblankTimes[kVblankRoom];
uint32_t vblankCount;
double fitWork[kVblankRoom];

bool refreshPaced;
uint32_t missedRefreshes;
// The refresh-paced block's record: its design cut to a few trials.
TrialBlockRecord fewTrials;
// One place more than the trials, for the null that ends the list.
const TrialSpec* fewTrialList[kRefreshPacedTrials + 1];

void NoteVblanks(uint32_t ms) {
    if (OpenVerticalBlank() == VblankSource::none) {
        return;
    }
    // Multiplying before dividing keeps the precision: at 10,000,000 counts a second, 250 ms gives
    // 2,500,000 counts.
    const int64_t span = CounterFrequency() * ms / 1000;
    const uint32_t start = vblankCount;
    while (vblankCount < kVblankRoom) {
        const int64_t at = WaitForVerticalBlank();
        // A zero time ends this noting early; the times already noted stay in use.
        if (at == 0) {
            return;
        }
        vblankTimes[vblankCount++] = at;
        // The span runs from the first vblank noted in this call, not from the call itself; on the
        // first pass the difference is 0.
        if (at - vblankTimes[start] >= span) {
            return;
        }
    }
}

// The first record of a block after the given one, or count.
uint32_t FirstAfterBlock(const StepTrace* records, uint32_t count, uint32_t block) {
    // Relies on the records standing in rising order of block, as a linear scan stops at the first
    // later one.
    uint32_t i = 0;
    while (i < count && records[i].block <= block) {
        ++i;
    }
    return i;
}

VblankClock NotedClock() {
    return FitVblankClock(vblankTimes, vblankCount, fitWork);
}

uint32_t PromptsIn(const StepTrace* records, uint32_t count) {
    uint32_t prompts = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Step 23 is the prompt, so this counts the trials that reached it.
        prompts += records[i].step == 23 ? 1 : 0;
    }
    return prompts;
}

}  // namespace

void NoteVblanksStep() {
    // If the first noting got no times, the count is still 0 and the next one tries the long span
    // again.
    NoteVblanks(vblankCount == 0 ? kFirstMs : kLaterMs);
    ArmSequencerTick(kTickAtStart);
}

void ChoosePacingStep() {
    const VblankClock clock = NotedClock();
    const double hz = RefreshRateOf(clock, CounterFrequency());
    if (OpenVerticalBlank() != VblankSource::none && clock.known && RateFitsSchedule(hz)) {
        RefreshMeasurement measured;
        measured.periodCounts = clock.period;
        // In thousandths of a hertz, rounded: 59.94 Hz becomes 59940.
        measured.refreshMilliHz = static_cast<uint32_t>(std::lround(hz * 1000.0));
        measured.intervals = clock.vblanks;
        PaceByRefreshes(measured);
        refreshPaced = true;
    }
    ArmSequencerTick(kTickAtStart);
}

void RunRefreshPacedBlock() {
    if (!refreshPaced) {
        // With no block to run, the step arms the next tick itself so that the script moves on.
        ArmSequencerTick(kTickAtStart);
        return;
    }
    // The design is shared and const, so the trial list is replaced in a copy.
    fewTrials = *static_cast<const TrialBlockRecord*>(CurrentRecord);
    uint32_t n = 0;
    while (n < kRefreshPacedTrials && fewTrials.trials[n] != nullptr) {
        fewTrialList[n] = fewTrials.trials[n];
        ++n;
    }
    fewTrialList[n] = nullptr;
    fewTrials.trials = fewTrialList;
    StartTracedBlock(fewTrials);
}

void AddMissedRefreshesStep() {
    if (refreshPaced) {
        missedRefreshes += MissedRefreshesInBlock;
    }
    ArmSequencerTick(kTickAtStart);
}

// The timing's figure pointers point into check itself, so a copy of check would still refer to
// the original.
void SummariseDisplay(const StepTrace* records, uint32_t count, uint32_t timerPacedBlocks,
                      DisplayCheck& check) {
    check = DisplayCheck{};
    DisplayTiming& timing = check.timing;
    timing.source = OpenVerticalBlank();
    timing.frequency = CounterFrequency();
    timing.clock = NotedClock();
    const uint32_t split = FirstAfterBlock(records, count, timerPacedBlocks);
    check.timerPacedRecords = split;
    // Without a fitted clock the source is reported as none too, and both figure pointers stay
    // null.
    if (timing.source == VblankSource::none || !timing.clock.known) {
        timing.source = VblankSource::none;
        return;
    }
    SummariseShown(records, split, timing.clock, timing.frequency, check.timerPaced);
    timing.timerPaced = &check.timerPaced;
    if (split < count) {
        SummariseShown(records + split, count - split, timing.clock, timing.frequency,
                       check.refreshPaced);
        timing.refreshPaced = &check.refreshPaced;
        timing.refreshPacedTrials = PromptsIn(records + split, count - split);
        timing.missedRefreshes = missedRefreshes;
    }
}
