// Message order, window procedures, timers and the end of a window: the
// platform behaviours the shell and the sequencer rely on.
#include <vector>

#include "conformance.h"

namespace {

using conformance::Seen;

constexpr UINT kProbe = WM_APP + 7;
constexpr UINT kProbeSent = WM_APP + 8;

std::vector<Seen> seen;
// Only messages listed here are recorded, which keeps unrelated system messages out of the
// expected sequences.
std::vector<UINT> watched;
WNDPROC displaced = nullptr;

bool Watched(UINT message) {
    for (UINT w : watched) {
        if (w == message) {
            return true;
        }
    }
    return false;
}

// The class's own procedure: window role 1.
LRESULT CALLBACK BaseProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Watched(message)) {
        seen.push_back({1, message, wParam});
    }
    if (message == WM_DESTROY) {
        // Every destroyed window of this class leaves a quit request with code 7 on the thread.
        // The close case reads it; the others have to drain it.
        PostQuitMessage(7);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A procedure installed in front: role 2; passes everything on.
LRESULT CALLBACK FrontProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Watched(message)) {
        seen.push_back({2, message, wParam});
    }
    // The displaced value may be a handle instead of a plain address, so it is called through
    // CallWindowProcA and not directly.
    return CallWindowProcA(displaced, hwnd, message, wParam, lParam);
}

HWND MakeWindow() {
    // Without WS_VISIBLE the window stays hidden, and MakeTopLevel skips its wait for the
    // foreground.
    return conformance::MakeTopLevel("ConformanceWindow", BaseProc, 0, 0, RECT{0, 0, 100, 100});
}

void Start(std::vector<UINT> messages) {
    seen.clear();
    watched = std::move(messages);
}

// Drops whatever the system left in the queue for earlier cases.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Taken out but not dispatched. If it stayed, the GetMessageA loop of a later case would
        // end too early.
        if (msg.message != WM_QUIT) {
            DispatchMessageA(&msg);
        }
    }
}

}  // namespace

CONFORMANCE_CASE(ReplacedProcedureSeesMessagesFirstAndRestoredOneAlone) {
    HWND hwnd = MakeWindow();
    CHECK(hwnd != nullptr);
    Start({kProbe});
    displaced = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrontProc)));
    CHECK(displaced == BaseProc);
    SendMessageA(hwnd, kProbe, 1, 0);
    LONG_PTR previous =
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(displaced));
    CHECK(previous == reinterpret_cast<LONG_PTR>(FrontProc));
    SendMessageA(hwnd, kProbe, 2, 0);
    // Probe 1 passes the front procedure and then the class's own; probe 2, sent after the
    // restoration, reaches role 1 alone.
    const std::vector<Seen> expected = {{2, kProbe, 1}, {1, kProbe, 1}, {1, kProbe, 2}};
    CHECK_SEQUENCE(seen, expected);
    DestroyWindow(hwnd);
    Drain();
}

CONFORMANCE_CASE(SentMessageIsHandledBeforeQueuedOnes) {
    HWND hwnd = MakeWindow();
    Drain();
    Start({kProbe, kProbeSent});
    PostMessageA(hwnd, kProbe, 1, 0);
    // Sending to a window of the same thread calls its procedure directly, while the posted probe
    // waits until PumpUntil takes it from the queue. So 2 is recorded before 1.
    SendMessageA(hwnd, kProbeSent, 2, 0);
    conformance::PumpUntil([] { return seen.size() >= 2; }, 1000);
    const std::vector<Seen> expected = {{1, kProbeSent, 2}, {1, kProbe, 1}};
    CHECK_SEQUENCE(seen, expected);
    DestroyWindow(hwnd);
    Drain();
}

CONFORMANCE_CASE(ZeroDelayTimerFiresAfterTheMessagesAlreadyQueued) {
    HWND hwnd = MakeWindow();
    Drain();
    Start({kProbe, WM_TIMER});
    PostMessageA(hwnd, kProbe, 1, 0);
    // Set between the two posts on purpose: WM_TIMER is produced only when no posted message is
    // waiting, so both probes still come first.
    SetTimer(hwnd, 5, 0, nullptr);
    PostMessageA(hwnd, kProbe, 2, 0);
    conformance::PumpUntil([] { return seen.size() >= 3; }, 2000);
    KillTimer(hwnd, 5);
    const std::vector<Seen> expected = {{1, kProbe, 1}, {1, kProbe, 2}, {1, WM_TIMER, 5}};
    CHECK_SEQUENCE(seen, expected);
    DestroyWindow(hwnd);
    Drain();
}

CONFORMANCE_CASE(TimerProcedureIsCalledByDispatchOnce) {
    // Static, because Tick is a plain callback without captures and can reach only static
    // variables of the case.
    static int calls = 0;
    static UINT_PTR firedId = 0;
    struct Local {
        static void CALLBACK Tick(HWND hwnd, UINT message, UINT_PTR id, DWORD) {
            ++calls;
            firedId = id;
            CHECK_EQ(message, static_cast<UINT>(WM_TIMER));
            KillTimer(hwnd, id);
        }
    };
    HWND hwnd = MakeWindow();
    Drain();
    SetTimer(hwnd, 9, 30, Local::Tick);
    // No window procedure takes part: DispatchMessageA calls Tick itself. A 30 ms timer could fire
    // several times in 300 ms, so a count of 1 shows that KillTimer inside the callback holds.
    conformance::PumpFor(300);
    CHECK_EQ(calls, 1);
    CHECK_EQ(firedId, static_cast<UINT_PTR>(9));
    DestroyWindow(hwnd);
    Drain();
}

CONFORMANCE_CASE(CloseDestroysTheWindowAndTheQuitMessageEndsTheLoop) {
    HWND hwnd = MakeWindow();
    Drain();
    Start({WM_DESTROY, WM_NCDESTROY});
    // The default procedure answers WM_CLOSE by destroying the window, all before SendMessageA
    // returns, so the sequence is complete without pumping.
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    CHECK(!IsWindow(hwnd));
    const std::vector<Seen> expected = {{1, WM_DESTROY, 0}, {1, WM_NCDESTROY, 0}};
    CHECK_SEQUENCE(seen, expected);
    MSG msg;
    BOOL more = TRUE;
    // GetMessageA returns 0 for WM_QUIT, which ends the loop; the bound of 100 stops it if other
    // messages keep coming.
    for (int i = 0; i < 100 && more; ++i) {
        more = GetMessageA(&msg, nullptr, 0, 0);
        if (more) {
            DispatchMessageA(&msg);
        }
    }
    CHECK(!more);
    CHECK_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    CHECK_EQ(msg.wParam, static_cast<WPARAM>(7));
}

CONFORMANCE_CASE(PostedMessageCarriesTheTimeOfPosting) {
    HWND hwnd = MakeWindow();
    Drain();
    const DWORD before = GetTickCount();
    PostMessageA(hwnd, kProbe, 3, 0);
    const DWORD after = GetTickCount();
    MSG msg = {};
    CHECK(PeekMessageA(&msg, hwnd, kProbe, kProbe, PM_REMOVE));
    // Unsigned differences stay right when the tick count wraps. With before and after both 1000,
    // times from 1000 to 1016 pass, and 999 becomes a huge difference and fails.
    CHECK(msg.time - before <= after - before + 16);
    DispatchMessageA(&msg);
    DestroyWindow(hwnd);
    Drain();
}
