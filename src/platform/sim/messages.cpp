// The virtual clock, the message queue, window timers, multimedia timer
// events, and the waits of the message loop and of modal loops.
#include <algorithm>
#include <deque>

#include "sim_internal.h"

namespace sim {
namespace {

// The clock runs in microseconds, so that the display's refresh and the
// costs of drawing keep their fractions of a millisecond; the program's own
// clocks (GetTickCount, timeGetTime, message times) read whole milliseconds.
uint64_t nowMicros = 0;
constexpr uint64_t kMicrosPerMs = 1000;

uint64_t NowMs() {
    return nowMicros / kMicrosPerMs;
}

struct QueuedMessage {
    MSG msg;
    unsigned modifiers;
};

std::deque<QueuedMessage> posted;
std::deque<QueuedMessage> input;
bool quitPending = false;
int quitCode = 0;
unsigned currentModifiers = 0;
DWORD lastMessageTime = 0;

struct WindowTimer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    uint64_t due;
    uint64_t order;
};
std::vector<WindowTimer> timers;
uint64_t timerOrder = 0;

struct MultimediaEvent {
    UINT id;
    uint64_t due;
    UINT delay;
    LPTIMECALLBACK callback;
    DWORD_PTR user;
    UINT flags;
};
std::vector<MultimediaEvent> multimediaEvents;
UINT nextMultimediaId = 1;

IdleHook idleHook = nullptr;

bool Matches(const MSG& msg, HWND filter, UINT low, UINT high) {
    if (filter != nullptr && msg.hwnd != filter) {
        return false;
    }
    if (low == 0 && high == 0) {
        return true;
    }
    return msg.message >= low && msg.message <= high;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg = {};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = TickAt(NowMs());
    msg.pt = Facts().cursor;
    return msg;
}

// The earliest multimedia event due at or before the given time.
MultimediaEvent* EarliestMultimediaEvent(uint64_t limit) {
    MultimediaEvent* earliest = nullptr;
    for (MultimediaEvent& e : multimediaEvents) {
        if (e.due <= limit && (earliest == nullptr || e.due < earliest->due)) {
            earliest = &e;
        }
    }
    return earliest;
}

// A multimedia event runs on the timer's own thread as soon as it is due,
// whatever the GUI thread is doing; a one-shot event stays allocated until
// timeKillEvent releases it, but fires once. The compositor takes the
// screen's content at each vertical blank on the way, before an event due at
// the same moment.
void RunClockEventsDueBy(uint64_t limit) {
    for (;;) {
        MultimediaEvent* e = EarliestMultimediaEvent(limit);
        const uint64_t vblank = NextCompositionMicros();
        // The program's other threads wake at their moments on the way.
        const uint64_t wake = OnProgramOwnThread() ? NextThreadWakeMicros() : UINT64_MAX;
        if (wake <= limit && wake < vblank && (e == nullptr || wake <= e->due)) {
            nowMicros = std::max(nowMicros, wake);
            RunReadyThreads();
            continue;
        }
        if (vblank <= limit && (e == nullptr || vblank <= e->due)) {
            nowMicros = std::max(nowMicros, vblank);
            ComposeAtVerticalBlank();
            continue;
        }
        if (e == nullptr) {
            return;
        }
        if (e->due > nowMicros) {
            nowMicros = e->due;
        }
        MultimediaEvent fired = *e;
        if (fired.flags & TIME_PERIODIC) {
            e->due += std::max<UINT>(1, fired.delay) * kMicrosPerMs;
        } else {
            e->due = UINT64_MAX;
        }
        fired.callback(fired.id, 0, fired.user, 0, 0);
    }
}

// The window timer that falls due first, in arming order among equals.
WindowTimer* DueTimer(HWND filter) {
    WindowTimer* due = nullptr;
    for (WindowTimer& t : timers) {
        if (t.due > nowMicros || (filter != nullptr && t.hwnd != filter)) {
            continue;
        }
        if (due == nullptr || t.due < due->due || (t.due == due->due && t.order < due->order)) {
            due = &t;
        }
    }
    return due;
}

// A window that needs painting, parents before children.
HWND WindowToPaint(HWND filter) {
    for (Window* w : AllWindows()) {
        if (!w->invalid || !IsShown(w->handle)) {
            continue;
        }
        if (filter != nullptr && w->handle != filter) {
            continue;
        }
        HWND locked = LockedWindow();
        bool underLock = false;
        for (HWND h = w->handle; h != nullptr; h = GetParent(h)) {
            if (h == locked) {
                underLock = true;
            }
        }
        if (!underLock) {
            return w->handle;
        }
    }
    return nullptr;
}

// Takes the next message in the order the system delivers them: posted
// messages, input, the quit request, painting, then timers.
bool TakeMessage(MSG* msg, HWND filter, UINT low, UINT high, bool remove) {
    RunClockEventsDueBy(nowMicros);
    for (auto* queue : {&posted, &input}) {
        for (auto it = queue->begin(); it != queue->end(); ++it) {
            if (!Matches(it->msg, filter, low, high)) {
                continue;
            }
            *msg = it->msg;
            if (queue == &input) {
                currentModifiers = it->modifiers;
            }
            if (remove) {
                queue->erase(it);
            }
            lastMessageTime = msg->time;
            return true;
        }
    }
    if (quitPending && (low == 0 && high == 0)) {
        *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0);
        if (remove) {
            quitPending = false;
        }
        return true;
    }
    if (Matches(MakeMessage(nullptr, WM_PAINT, 0, 0), nullptr, low, high)) {
        if (HWND hwnd = WindowToPaint(filter)) {
            *msg = MakeMessage(hwnd, WM_PAINT, 0, 0);
            return true;
        }
    }
    if (Matches(MakeMessage(nullptr, WM_TIMER, 0, 0), nullptr, low, high)) {
        if (WindowTimer* t = DueTimer(filter)) {
            *msg = MakeMessage(t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
            if (remove) {
                // The period starts again when the timer's message is taken.
                t->due = nowMicros + t->elapse * kMicrosPerMs;
                t->order = ++timerOrder;
            }
            lastMessageTime = msg->time;
            return true;
        }
    }
    return false;
}

}  // namespace

uint64_t Now() {
    return NowMs();
}

uint64_t NowMicros() {
    return nowMicros;
}

void AdvanceClockToMicros(uint64_t time) {
    RunClockEventsDueBy(time);
    if (time > nowMicros) {
        nowMicros = time;
    }
}

void SpendMicros(uint64_t micros) {
    AdvanceClockToMicros(nowMicros + micros);
}

DWORD TickAt(uint64_t time) {
    return static_cast<DWORD>(Facts().startTick + time);
}

void AdvanceClockTo(uint64_t time) {
    AdvanceClockToMicros(time * kMicrosPerMs);
}

// In whole milliseconds, rounded up: advancing the clock to it runs what is
// due at its own microsecond.
uint64_t NextDueTime() {
    uint64_t next = UINT64_MAX;
    for (const WindowTimer& t : timers) {
        next = std::min(next, t.due);
    }
    for (const MultimediaEvent& e : multimediaEvents) {
        next = std::min(next, e.due);
    }
    next = std::min(next, NextThreadWakeMicros());
    return next == UINT64_MAX ? next : (next + kMicrosPerMs - 1) / kMicrosPerMs;
}

void KillAllTimersOf(HWND hwnd) {
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [hwnd](const WindowTimer& t) { return t.hwnd == hwnd; }),
                 timers.end());
}

void QueueInput(HWND target, UINT message, WPARAM wParam, LPARAM lParam, unsigned modifiers) {
    input.push_back(QueuedMessage{MakeMessage(target, message, wParam, lParam), modifiers});
}

bool InputPending() {
    return !input.empty();
}

void SetIdleHook(IdleHook hook) {
    idleHook = hook;
}

void Idle() {
    if (idleHook != nullptr) {
        idleHook();
        return;
    }
    uint64_t next = NextDueTime();
    if (next == UINT64_MAX) {
        throw Failure("the program waits for a message, and nothing will ever send one");
    }
    AdvanceClockTo(next);
}

void PumpOneMessage() {
    MSG msg;
    if (TakeMessage(&msg, nullptr, 0, 0, true)) {
        if (msg.message == WM_QUIT) {
            // A modal loop that meets the quit request passes it on to the
            // loop outside, as the system's own modal loops do.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        return;
    }
    Idle();
}

void RunModalLoop(const std::function<bool()>& done) {
    while (!done()) {
        PumpOneMessage();
    }
}

// ---------------------------------------------------------------------------
// Message boxes.

std::vector<MessageBoxRecord>& MessageBoxes() {
    static std::vector<MessageBoxRecord> boxes;
    return boxes;
}

MessageBoxRecord* OpenMessageBox() {
    for (MessageBoxRecord& box : MessageBoxes()) {
        if (box.open) {
            return &box;
        }
    }
    return nullptr;
}

void CloseMessageBox(int result) {
    if (MessageBoxRecord* box = OpenMessageBox()) {
        box->open = false;
        box->result = result;
        box->closedAt = NowMs();
    }
}

}  // namespace sim

using namespace sim;

LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hwnd);
    if (w == nullptr || w->proc == nullptr) {
        return 0;
    }
    return w->proc(hwnd, message, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd != nullptr && FindWindowRecord(hwnd) == nullptr) {
        SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
        return FALSE;
    }
    posted.push_back(QueuedMessage{MakeMessage(hwnd, message, wParam, lParam), 0});
    return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
    quitPending = true;
    quitCode = exitCode;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    while (!TakeMessage(msg, hwnd, filterMin, filterMax, true)) {
        Idle();
    }
    return msg->message != WM_QUIT;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    return TakeMessage(msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0);
}

// Turns key presses into characters: letters (upper case with Shift), digits,
// space, backspace and return, as a plain keyboard layout gives them.
BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) {
        return FALSE;
    }
    const WPARAM vk = msg->wParam;
    char c = 0;
    if (vk >= 'A' && vk <= 'Z') {
        c = static_cast<char>((currentModifiers & kShift) ? vk : vk - 'A' + 'a');
    } else if (vk >= '0' && vk <= '9') {
        c = static_cast<char>(vk);
    } else if (vk == VK_SPACE || vk == VK_BACK || vk == VK_RETURN) {
        c = static_cast<char>(vk);
    }
    if (c == 0 || (currentModifiers & (kControl | kAlt))) {
        return FALSE;
    }
    posted.push_front(
        QueuedMessage{MakeMessage(msg->hwnd, WM_CHAR, static_cast<unsigned char>(c), msg->lParam),
                      currentModifiers});
    // The character belongs to the same moment as the key press.
    posted.front().msg.time = msg->time;
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) {
        return 0;
    }
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LONG WINAPI GetMessageTime(void) {
    return static_cast<LONG>(lastMessageTime);
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd == nullptr || FindWindowRecord(hwnd) == nullptr) {
        return 0;
    }
    // The system raises shorter periods to its minimum and caps longer ones.
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    KillTimer(hwnd, id);
    timers.push_back(
        WindowTimer{hwnd, id, elapse, proc, nowMicros + elapse * kMicrosPerMs, ++timerOrder});
    return id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const WindowTimer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end()) {
        return FALSE;
    }
    timers.erase(it);
    return TRUE;
}

MMRESULT WINAPI timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user,
                             UINT flags) {
    if (callback == nullptr || delay == 0 || delay > Facts().timeCaps.wPeriodMax) {
        return 0;
    }
    UINT id = nextMultimediaId++;
    // The event fires late by the latency the test sets (the timer's and the
    // system's scheduling), counted from now.
    const uint64_t latency = Timing().timerLatencyMicros ? Timing().timerLatencyMicros() : 0;
    multimediaEvents.push_back(MultimediaEvent{id, nowMicros + delay * kMicrosPerMs + latency,
                                               delay, callback, user, flags});
    return id;
}

MMRESULT WINAPI timeKillEvent(UINT id) {
    auto it = std::find_if(multimediaEvents.begin(), multimediaEvents.end(),
                           [id](const MultimediaEvent& e) { return e.id == id; });
    if (it == multimediaEvents.end()) {
        return 97;  // MMSYSERR_INVALPARAM
    }
    multimediaEvents.erase(it);
    return TIMERR_NOERROR;
}

DWORD WINAPI timeGetTime(void) {
    return TickAt(NowMs()) + Facts().multimediaClockOffset;
}

DWORD WINAPI GetTickCount(void) {
    return TickAt(NowMs());
}

// Sleep(0) gives up the rest of the time slice; with nothing else to run the
// thread is back after a few microseconds, which keeps a wait that polls the
// performance counter moving.
void WINAPI Sleep(DWORD milliseconds) {
    constexpr uint64_t kYieldMicros = 5;
    SpendOnThisThread(milliseconds == 0 ? kYieldMicros : milliseconds * kMicrosPerMs);
}

short WINAPI GetKeyState(int virtualKey) {
    bool down = false;
    switch (virtualKey) {
        case VK_CONTROL:
            down = (currentModifiers & kControl) != 0;
            break;
        case VK_MENU:
            down = (currentModifiers & kAlt) != 0;
            break;
        case VK_SHIFT:
            down = (currentModifiers & kShift) != 0;
            break;
        default:
            break;
    }
    return down ? static_cast<short>(0x8000) : 0;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    MessageBoxRecord box;
    box.owner = owner;
    box.text = text != nullptr ? text : "";
    box.caption = caption != nullptr ? caption : "Error";
    box.type = type;
    box.shownAt = NowMs();
    MessageBoxes().push_back(box);
    const size_t index = MessageBoxes().size() - 1;
    RunModalLoop([index] { return !MessageBoxes()[index].open; });
    return MessageBoxes()[index].result;
}
