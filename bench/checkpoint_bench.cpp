// Times the checkpoint's write as the program makes it (temporary file, flush,
// move over the previous checkpoint), in the current directory, and the time
// the pause between screens spends on it: handing the record to the writer
// thread. Prints both in milliseconds.
//
//   maskface-checkpoint-bench.exe [WRITES]     (default 200)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/windows_api.h"
#include "results/checkpoint.h"
#include "results/results_record.h"

int main(int argc, char** argv) {
    const int writes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    initResultsRecord();
    RecoverInterruptedRun();
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // The first hand-over starts the writer thread.
    SaveCheckpoint();
    std::vector<double> handOvers;
    std::vector<double> durations;
    auto millisecondsSince = [&](const LARGE_INTEGER& before) {
        LARGE_INTEGER after;
        QueryPerformanceCounter(&after);
        return 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
               static_cast<double>(frequency.QuadPart);
    };
    for (int i = 0; i < writes; ++i) {
        // Each write holds other bytes, as each screen adds its answer.
        Results.conditionTime = static_cast<uint32_t>(i);
        LARGE_INTEGER before;
        QueryPerformanceCounter(&before);
        SaveCheckpoint();
        handOvers.push_back(millisecondsSince(before));
        // The final save's write waits for the thread's, then writes on this
        // thread; the next one finds the thread idle: the write alone, timed.
        SaveFinalCheckpoint();
        Results.conditionTime = static_cast<uint32_t>(writes + i);
        QueryPerformanceCounter(&before);
        SaveFinalCheckpoint();
        durations.push_back(millisecondsSince(before));
    }
    const bool written = GetFileAttributesA(kCheckpointName) != INVALID_FILE_ATTRIBUTES;
    DiscardCheckpoint();
    ReleaseCheckpointFolder();
    auto print = [](const char* what, std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        auto at = [&](double q) { return values[static_cast<size_t>(q * (values.size() - 1))]; };
        std::printf("%s: median %.3f ms, p95 %.3f ms, max %.3f ms, min %.3f ms\n", what, at(0.5),
                    at(0.95), values.back(), values.front());
    };
    std::printf("checkpoint writes: %d (%s)\n", writes, written ? "written" : "NOT WRITTEN");
    print("write (temporary file, flush, move)", durations);
    print("the pause's hand-over to the writer thread", handOvers);
    return written ? 0 : 1;
}
