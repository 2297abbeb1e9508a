// Times the checkpoint's write as the program makes it in each pause between
// screens (temporary file, flush, move over the previous checkpoint), in the
// current directory, and prints the figures in milliseconds.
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
    std::vector<double> durations;
    for (int i = 0; i < writes; ++i) {
        // Each write holds other bytes, as each screen adds its answer.
        Results.conditionTime = static_cast<uint32_t>(i);
        LARGE_INTEGER before;
        LARGE_INTEGER after;
        QueryPerformanceCounter(&before);
        SaveCheckpoint();
        QueryPerformanceCounter(&after);
        durations.push_back(1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                            static_cast<double>(frequency.QuadPart));
    }
    const bool written = GetFileAttributesA(kCheckpointName) != INVALID_FILE_ATTRIBUTES;
    DiscardCheckpoint();
    ReleaseCheckpointFolder();
    std::sort(durations.begin(), durations.end());
    auto at = [&](double q) { return durations[static_cast<size_t>(q * (durations.size() - 1))]; };
    std::printf("checkpoint writes: %d (%s)\n", writes, written ? "written" : "NOT WRITTEN");
    std::printf("median %.3f ms, p95 %.3f ms, max %.3f ms, min %.3f ms\n", at(0.5), at(0.95),
                durations.back(), durations.front());
    return written ? 0 : 1;
}
