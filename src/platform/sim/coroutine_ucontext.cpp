// Coroutines as ucontexts (coroutine.h), where the system has them.
#include <ucontext.h>

#include "coroutine.h"

namespace sim {

struct CoroutineState {
    ucontext_t context{};
    std::unique_ptr<char[]> stack;
    Coroutine::Entry entry = nullptr;
    void* argument = nullptr;
};

namespace {

// The coroutine a switch starts: makecontext passes its entry no pointer.
CoroutineState* starting = nullptr;

void Start() {
    CoroutineState* self = starting;
    self->entry(self->argument);
    // uc_link goes on with the coroutine to return to.
}

}  // namespace

Coroutine::Coroutine() : state_(std::make_unique<CoroutineState>()) {}

Coroutine::Coroutine(size_t stackBytes, Entry entry, void* argument, Coroutine& returnTo)
    : state_(std::make_unique<CoroutineState>()) {
    // Left uninitialised: the system gives the pages only as the stack grows.
    state_->stack.reset(new char[stackBytes]);
    state_->entry = entry;
    state_->argument = argument;
    getcontext(&state_->context);
    state_->context.uc_stack.ss_sp = state_->stack.get();
    state_->context.uc_stack.ss_size = stackBytes;
    state_->context.uc_link = &returnTo.state_->context;
    makecontext(&state_->context, Start, 0);
}

Coroutine::~Coroutine() = default;

void Coroutine::Switch(Coroutine& from, Coroutine& to) {
    starting = to.state_.get();
    swapcontext(&from.state_->context, &to.state_->context);
}

}  // namespace sim
