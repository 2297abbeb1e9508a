// The timing check's vertical blanks and what they tell of the traced steps.
#include "display_check.h"

#include "shell/sequencer.h"
#include "trials/vertical_blank.h"

namespace {

constexpr uint32_t kFirstMs = 1000;
constexpr uint32_t kLaterMs = 250;
// Room for some 30 s of vblanks at 144 Hz: the first second and a quarter
// second after each block, with room to spare.
constexpr uint32_t kVblankRoom = 4096;

int64_t vblankTimes[kVblankRoom];
uint32_t vblankCount;
double fitWork[kVblankRoom];

void NoteVblanks(uint32_t ms) {
    if (OpenVerticalBlank() == VblankSource::none) {
        return;
    }
    const int64_t span = CounterFrequency() * ms / 1000;
    const uint32_t start = vblankCount;
    while (vblankCount < kVblankRoom) {
        const int64_t at = WaitForVerticalBlank();
        if (at == 0) {
            return;
        }
        vblankTimes[vblankCount++] = at;
        if (at - vblankTimes[start] >= span) {
            return;
        }
    }
}

// The first record of a block after the given one, or count.
uint32_t FirstAfterBlock(const StepTrace* records, uint32_t count, uint32_t block) {
    uint32_t i = 0;
    while (i < count && records[i].block <= block) {
        ++i;
    }
    return i;
}

}  // namespace

void NoteVblanksStep() {
    NoteVblanks(vblankCount == 0 ? kFirstMs : kLaterMs);
    ArmSequencerTick(kTickAtStart);
}

void SummariseDisplay(const StepTrace* records, uint32_t count, uint32_t timerPacedBlocks,
                      DisplayCheck& check) {
    check = DisplayCheck{};
    DisplayTiming& timing = check.timing;
    timing.source = OpenVerticalBlank();
    timing.frequency = CounterFrequency();
    timing.clock = FitVblankClock(vblankTimes, vblankCount, fitWork);
    if (timing.source == VblankSource::none || !timing.clock.known) {
        timing.source = VblankSource::none;
        return;
    }
    const uint32_t split = FirstAfterBlock(records, count, timerPacedBlocks);
    SummariseShown(records, split, timing.clock, timing.frequency, check.timerPaced);
    timing.timerPaced = &check.timerPaced;
    if (split < count) {
        SummariseShown(records + split, count - split, timing.clock, timing.frequency,
                       check.refreshPaced);
        timing.refreshPaced = &check.refreshPaced;
    }
}
