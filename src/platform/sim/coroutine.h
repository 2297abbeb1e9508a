// Stackful coroutines, the simulated desktop's only way of taking turns: the
// driver runs the program as one, and each thread the program starts is one.
// Exactly one runs at any time, and a switch happens only where the code
// asks for it, so a run is exact and repeatable on any machine.
//
// Where the system has ucontext (the host) a coroutine is a ucontext; on
// Windows it is a fiber. Neither header meets the simulated API's: the
// implementations sit in files of their own.
#pragma once

#include <cstddef>
#include <memory>

namespace sim {

struct CoroutineState;

class Coroutine {
  public:
    using Entry = void (*)(void* argument);

    // A place to keep the context that switches away, as the test's own
    // thread keeps itself while the program runs.
    Coroutine();
    // A coroutine that runs entry(argument) on a stack of its own from the
    // first switch to it; when the entry returns, `returnTo` runs on from
    // where it last switched away. The entry must not let an exception out.
    Coroutine(size_t stackBytes, Entry entry, void* argument, Coroutine& returnTo);
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // Keeps what runs now in `from` and runs `to` on, until something
    // switches back to `from`.
    static void Switch(Coroutine& from, Coroutine& to);

  private:
    std::unique_ptr<CoroutineState> state_;
};

}  // namespace sim
