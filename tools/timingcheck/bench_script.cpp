// maskface-bench: the participant program with the timing trace, running
// trial blocks of the experiment's own designs one after the other with the
// stand-in participant, and appending every step to maskface-trace.txt in its
// working folder. MASKFACE_BENCH_BLOCKS (1 to 8, default 4) says how many.
#include <cstdlib>

#include "content/content.h"
#include "platform/windows_api.h"
#include "shell/entry.h"
#include "shell/sequencer.h"
#include "timing_run.h"

namespace {

constexpr uint32_t kDefaultBlocks = 4;

void BeginBench() {
    char value[16];
    const DWORD length = GetEnvironmentVariableA("MASKFACE_BENCH_BLOCKS", value, sizeof value);
    const unsigned long wanted =
        length > 0 && length < sizeof value ? std::strtoul(value, nullptr, 10) : 0;
    TimingBlocksWanted =
        wanted >= 1 && wanted <= 8 ? static_cast<uint32_t>(wanted) : kDefaultBlocks;
    TraceFileName = "maskface-trace.txt";
    BeginTimingRun();
}

// Design a (1 to 26): 5 is fast (40 ms faces, 24 trials, error feedback), 1
// slow (80 ms, 16 trials), 24 and 23 the recognition blocks of each speed.
const OwnStep kBenchScript[] = {
    {BeginBench, nullptr}, TimerPacedBlock(5),   TimerPacedBlock(1), TimerPacedBlock(24),
    TimerPacedBlock(23),   TimerPacedBlock(5),   TimerPacedBlock(1), TimerPacedBlock(24),
    TimerPacedBlock(23),   {CloseStep, nullptr}, {nullptr, nullptr},
};

}  // namespace

// The program's entry, with the benchmark's steps in place of the
// experiment's.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RunOwnSteps(kBenchScript);
    ProgramEntry();
}
