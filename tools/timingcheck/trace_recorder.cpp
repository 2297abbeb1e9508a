// The recorder behind the trace marks of the trial engine. Nothing here does
// I/O during a block: the marks write into a static table, which goes to the
// file after the block.
#include "trace_recorder.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <initializer_list>

#include "platform/windows_api.h"
#include "trials/block_state.h"
#include "trials/timing_trace.h"

StepTrace TraceRecords[kTraceRoom];
uint32_t TraceCount;
const char* TraceFileName;
void (*PromptShownHook)(uint32_t trial);
void (*StepDrawnHook)(uint32_t step);

namespace {

// The low half of the counter when the last event's callback ran: the one
// word the timer's thread writes. The tick that follows within a few ms
// restores the full value from its own reading.
std::atomic<uint32_t> firedLow;
StepTrace current;
// The table entry of the step being run, once its drawing is recorded: the
// step's event is armed after that, and its time belongs in the same entry.
StepTrace* currentStored;
uint32_t blockNumber = 1;
uint32_t writtenCount;

int64_t Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

char* PutNumber(char* at, char* end, int64_t value) {
    at = std::to_chars(at, end, value).ptr;
    *at++ = ' ';
    return at;
}

// One line per step: block trial step delay fired started armed drawn onsetMs onsetAt.
void AppendToFile(const StepTrace* records, uint32_t count) {
    if (TraceFileName == nullptr || count == 0) {
        return;
    }
    HANDLE file = CreateFileA(TraceFileName, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    char line[256];
    DWORD written;
    constexpr char kHead[] = "# counter frequency ";
    std::memcpy(line, kHead, sizeof kHead - 1);
    char* at = std::to_chars(line + sizeof kHead - 1, line + 64, TraceFrequency()).ptr;
    *at++ = '\r';
    *at++ = '\n';
    WriteFile(file, line, static_cast<DWORD>(at - line), &written, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const StepTrace& r = records[i];
        at = line;
        char* end = line + sizeof line - 2;
        for (int64_t value :
             {int64_t{r.block}, int64_t{r.trial}, int64_t{r.step}, int64_t{r.delay}, r.fired,
              r.started, r.armed, r.drawn, int64_t{r.onsetMs}, r.onsetAt}) {
            at = PutNumber(at, end, value);
        }
        at[-1] = '\r';
        *at++ = '\n';
        WriteFile(file, line, static_cast<DWORD>(at - line), &written, nullptr);
    }
    CloseHandle(file);
}

}  // namespace

int64_t TraceFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

void RecordTimerFired() {
    firedLow.store(static_cast<uint32_t>(Now()));
}

void RecordTickStart() {
    const int64_t now = Now();
    current = StepTrace{};
    currentStored = nullptr;
    current.started = now;
    current.fired = now - static_cast<uint32_t>(static_cast<uint32_t>(now) - firedLow.load());
}

void RecordEventArmed() {
    current.armed = Now();
    if (currentStored != nullptr) {
        currentStored->armed = current.armed;
    }
}

void RecordStepDrawn(uint32_t step, uint32_t delay) {
    if (StepDrawnHook != nullptr) {
        StepDrawnHook(step);
    }
    current.drawn = Now();
    current.block = blockNumber;
    current.trial = trialPos;
    current.step = step;
    current.delay = delay;
    if (TraceCount < kTraceRoom) {
        currentStored = &TraceRecords[TraceCount++];
        *currentStored = current;
    }
}

void RecordPromptShown(uint32_t trial) {
    current.onsetAt = Now();
    current.onsetMs = BlockValue(blockRecord->onset, trial);
    if (PromptShownHook != nullptr) {
        PromptShownHook(trial);
    }
}

namespace {

// The step's entry: in the table once its drawing is recorded, until then
// the one being filled.
StepTrace& RunningStep() {
    return currentStored != nullptr ? *currentStored : current;
}

}  // namespace

void RecordImagePaintBegan() {
    RunningStep().paintBegan = Now();
}

void RecordImagePainted() {
    RunningStep().painted = Now();
}

void RecordBlockEnd() {
    AppendToFile(TraceRecords + writtenCount, TraceCount - writtenCount);
    writtenCount = TraceCount;
    ++blockNumber;
}
