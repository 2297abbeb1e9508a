// The program's own threads, its events and critical sections.
//
// A thread is a coroutine on the program's thread (coroutine.h): it runs from
// the moment it can until it waits, and the clock wakes it at its moment, as
// it fires a multimedia event. Nothing runs at the same instant as anything
// else, so a run is exact and repeatable, while time that a thread spends
// waiting (for a slow disk, say) passes beside the program's own work as it
// would on a real machine.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "coroutine.h"
#include "sim_internal.h"

namespace sim {
namespace {

constexpr size_t kStackBytes = 512 * 1024;

struct Event {
    bool manualReset = false;
    bool signalled = false;
};

struct Thread {
    int number = 0;  // from 1; 0 is the program's own thread
    std::unique_ptr<Coroutine> coroutine;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    bool finished = false;
    HANDLE waitingFor = nullptr;   // an event it waits for
    uint64_t wakeAt = UINT64_MAX;  // or the moment it sleeps until (micros)
    int priority = THREAD_PRIORITY_NORMAL;
};

// Handles of their own range, apart from files' and windows'.
uintptr_t nextHandle = 0x7000;
std::map<uintptr_t, Event> events;
std::map<uintptr_t, std::unique_ptr<Thread>> threads;
Coroutine programContext;
Thread* running = nullptr;  // null: the program's own thread

HANDLE NewHandle() {
    nextHandle += 4;
    return reinterpret_cast<HANDLE>(nextHandle);
}

Event* FindEvent(HANDLE handle) {
    auto it = events.find(reinterpret_cast<uintptr_t>(handle));
    return it != events.end() ? &it->second : nullptr;
}

Thread* FindThread(HANDLE handle) {
    auto it = threads.find(reinterpret_cast<uintptr_t>(handle));
    return it != threads.end() ? it->second.get() : nullptr;
}

// Whether a wait for the object ends now; an auto-reset event is taken.
bool TakeSignal(HANDLE object) {
    if (Event* event = FindEvent(object)) {
        if (!event->signalled) {
            return false;
        }
        if (!event->manualReset) {
            event->signalled = false;
        }
        return true;
    }
    if (Thread* thread = FindThread(object)) {
        return thread->finished;
    }
    throw Failure("WaitForSingleObject: not an event or a thread of the program");
}

bool Ready(const Thread& t) {
    if (t.finished) {
        return false;
    }
    if (t.wakeAt <= NowMicros()) {
        return true;
    }
    if (t.waitingFor != nullptr) {
        const Event* event = FindEvent(t.waitingFor);
        const Thread* thread = FindThread(t.waitingFor);
        return (event != nullptr && event->signalled) || (thread != nullptr && thread->finished);
    }
    return false;
}

void ThreadEntry(void* parameter) {
    Thread* self = static_cast<Thread*>(parameter);
    self->start(self->parameter);
    self->finished = true;
    // The coroutine returns to the program's thread.
}

void SwitchTo(Thread* t) {
    running = t;
    Coroutine::Switch(programContext, *t->coroutine);
    running = nullptr;
}

// The running thread gives the processor back until it is ready again.
void Suspend() {
    Thread* self = running;
    Coroutine::Switch(*self->coroutine, programContext);
}

}  // namespace

bool OnProgramOwnThread() {
    return running == nullptr;
}

int CurrentThreadNumber() {
    return running != nullptr ? running->number : 0;
}

void RunReadyThreads() {
    if (running != nullptr) {
        return;  // only the program's thread hands the turn on
    }
    for (bool ran = true; ran;) {
        ran = false;
        for (auto& [handle, thread] : threads) {
            if (Ready(*thread)) {
                SwitchTo(thread.get());
                ran = true;
            }
        }
    }
}

uint64_t NextThreadWakeMicros() {
    uint64_t next = UINT64_MAX;
    for (const auto& [handle, thread] : threads) {
        if (!thread->finished) {
            next = std::min(next, thread->wakeAt);
        }
    }
    return next;
}

void SpendOnThisThread(uint64_t micros) {
    if (running == nullptr) {
        SpendMicros(micros);
        return;
    }
    running->wakeAt = NowMicros() + micros;
    Suspend();
    running->wakeAt = UINT64_MAX;
}

// A thread of the program's own takes its priority; the program's thread is
// kept in the process record.
bool SetOwnThreadPriority(HANDLE handle, int priority) {
    Thread* thread = FindThread(handle);
    if (thread == nullptr) {
        return false;
    }
    thread->priority = priority;
    return true;
}

}  // namespace sim

using namespace sim;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD threadId) {
    if (flags != 0) {
        throw Failure("CreateThread: only threads that start at once are simulated");
    }
    auto thread = std::make_unique<Thread>();
    thread->number = static_cast<int>(threads.size()) + 1;
    thread->start = start;
    thread->parameter = parameter;
    thread->coroutine =
        std::make_unique<Coroutine>(kStackBytes, ThreadEntry, thread.get(), programContext);
    // It can run at once: the next moment the program's thread hands the turn on.
    thread->wakeAt = NowMicros();
    if (threadId != nullptr) {
        *threadId = static_cast<DWORD>(thread->number);
    }
    HANDLE handle = NewHandle();
    threads[reinterpret_cast<uintptr_t>(handle)] = std::move(thread);
    RunReadyThreads();
    return handle;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    HANDLE handle = NewHandle();
    events[reinterpret_cast<uintptr_t>(handle)] =
        Event{manualReset != FALSE, initialState != FALSE};
    return handle;
}

BOOL WINAPI SetEvent(HANDLE handle) {
    Event* event = FindEvent(handle);
    if (event == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->signalled = true;
    RunReadyThreads();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE handle) {
    Event* event = FindEvent(handle);
    if (event == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->signalled = false;
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    const uint64_t deadline =
        milliseconds == INFINITE ? UINT64_MAX : NowMicros() + uint64_t{milliseconds} * 1000;
    if (running != nullptr) {
        Thread* self = running;
        while (!TakeSignal(object)) {
            if (NowMicros() >= deadline) {
                return WAIT_TIMEOUT;
            }
            self->waitingFor = object;
            self->wakeAt = deadline;
            Suspend();
            self->waitingFor = nullptr;
            self->wakeAt = UINT64_MAX;
        }
        return WAIT_OBJECT_0;
    }
    // The program's thread waits: the other threads run, and the clock goes
    // on to their next moment, until the object is signalled.
    for (;;) {
        RunReadyThreads();
        if (TakeSignal(object)) {
            return WAIT_OBJECT_0;
        }
        const uint64_t next = std::min(NextThreadWakeMicros(), deadline);
        if (next == UINT64_MAX) {
            throw Failure("the program waits for an object that nothing will signal");
        }
        if (NowMicros() >= deadline) {
            return WAIT_TIMEOUT;
        }
        AdvanceClockToMicros(std::max(next, NowMicros()));
    }
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
    section->owner = 0;
    section->depth = 0;
}

// Threads change turns only where they wait: a section held across a wait
// by one thread and wanted by another is a fault of the program's design.
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
    const int self = running != nullptr ? running->number : -1;
    if (section->depth != 0 && section->owner != self) {
        throw Failure("EnterCriticalSection: held by another thread across a wait");
    }
    section->owner = self;
    ++section->depth;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
    if (--section->depth == 0) {
        section->owner = 0;
    }
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
    section->owner = 0;
    section->depth = 0;
}
