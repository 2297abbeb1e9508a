/*
 * Sets up a writer's lock, events and thread; once the thread exists, further calls change
 * nothing.
 */
#include "results/background_writer.h"

bool StartBackgroundWriter(BackgroundWriter& writer, LPTHREAD_START_ROUTINE run) {
    if (writer.thread != nullptr) {
        return true;
    }
    InitializeCriticalSection(&writer.handOver);
    writer.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Starts signalled, so waiting for a writer that was never given work returns at once.
    writer.idle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (writer.wake == nullptr || writer.idle == nullptr) {
        return false;
    }
    writer.thread = CreateThread(nullptr, 0, run, nullptr, 0, nullptr);
    if (writer.thread == nullptr) {
        return false;
    }
    SetThreadPriority(writer.thread, THREAD_PRIORITY_BELOW_NORMAL);
    return true;
}
