// Coroutines as Windows fibers (coroutine.h), for the Windows tools that run
// the program on the simulated desktop. This file alone sees the system's
// headers; the simulated API never comes in here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>

#include "coroutine.h"

namespace sim {

struct CoroutineState {
    void* fiber = nullptr;  // the fiber to switch to: its own, or the one that switched away
    bool own = false;       // a fiber this coroutine made, and deletes
    Coroutine::Entry entry = nullptr;
    void* argument = nullptr;
    CoroutineState* returnTo = nullptr;
};

namespace {

// The fiber that runs now. The coroutines are switched only here, so it is
// kept here rather than asked of the system.
void* runningFiber = nullptr;

// The first switch makes the thread a fiber of its own.
void* RunningFiber() {
    if (runningFiber == nullptr) {
        runningFiber = ConvertThreadToFiber(nullptr);
        if (runningFiber == nullptr) {
            std::abort();  // no fiber, no simulated desktop
        }
    }
    return runningFiber;
}

void SwitchToFiberOf(CoroutineState* to) {
    runningFiber = to->fiber;
    SwitchToFiber(to->fiber);
}

void WINAPI Start(void* parameter) {
    auto* self = static_cast<CoroutineState*>(parameter);
    self->entry(self->argument);
    // A fiber's function must not return: its thread would end. It goes on
    // with the coroutine to return to and is never switched to again.
    for (;;) {
        SwitchToFiberOf(self->returnTo);
    }
}

}  // namespace

Coroutine::Coroutine() : state_(std::make_unique<CoroutineState>()) {}

Coroutine::Coroutine(size_t stackBytes, Entry entry, void* argument, Coroutine& returnTo)
    : state_(std::make_unique<CoroutineState>()) {
    state_->entry = entry;
    state_->argument = argument;
    state_->returnTo = returnTo.state_.get();
    // The stack reserved, committed as it is used.
    state_->fiber = CreateFiberEx(0, stackBytes, FIBER_FLAG_FLOAT_SWITCH, Start, state_.get());
    if (state_->fiber == nullptr) {
        std::abort();
    }
    state_->own = true;
}

Coroutine::~Coroutine() {
    if (state_->own) {
        DeleteFiber(state_->fiber);
    }
}

void Coroutine::Switch(Coroutine& from, Coroutine& to) {
    from.state_->fiber = RunningFiber();
    SwitchToFiberOf(to.state_.get());
}

}  // namespace sim
