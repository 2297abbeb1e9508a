// A small case runner for the conformance suite: the same cases are compiled
// against the simulated Windows (host) and against the real API (run under
// Wine), so it depends on nothing but the standard library and the API.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/windows_api.h"

namespace conformance {

using CaseFunction = void (*)();

struct Case {
    const char* name;
    CaseFunction run;
};

std::vector<Case>& Cases();

struct Registration {
    Registration(const char* name, CaseFunction run) { Cases().push_back({name, run}); }
};

void ReportFailure(const char* file, int line, const std::string& what);

// Lets real time pass (virtual time in the simulation) while dispatching the
// messages of this thread.
void PumpFor(DWORD milliseconds);
// Dispatches until the condition holds or the time runs out; false on time-out.
template <typename Condition>
bool PumpUntil(Condition condition, DWORD limitMilliseconds) {
    const DWORD start = GetTickCount();
    MSG msg;
    while (!condition()) {
        if (GetTickCount() - start > limitMilliseconds) {
            return false;
        }
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            Sleep(1);
        }
    }
    return true;
}

// A top-level pop-up window of a class of the case's own (registered on first
// use) at the given screen rectangle; made the foreground window and drawn
// when it is visible.
HWND MakeTopLevel(const char* className, WNDPROC proc, DWORD exStyle, DWORD style, RECT at);

// Real input, as the user gives it: a left click at a screen point (with the
// given keys held), and one key pressed and released.
void ClickAt(int x, int y);
void PressKey(WORD virtualKey);

// A recorded message: which window (by role) and which message.
struct Seen {
    int window;
    UINT message;
    WPARAM wParam;
    bool operator==(const Seen& o) const {
        return window == o.window && message == o.message && wParam == o.wParam;
    }
};
std::string Describe(const std::vector<Seen>& seen);

}  // namespace conformance

#define CONFORMANCE_CASE(name)                                           \
    static void name();                                                  \
    static ::conformance::Registration name##_registration(#name, name); \
    static void name()

#define CHECK(condition)                                                  \
    do {                                                                  \
        if (!(condition)) {                                               \
            ::conformance::ReportFailure(__FILE__, __LINE__, #condition); \
        }                                                                 \
    } while (0)

#define CHECK_EQ(actual, expected)                                                              \
    do {                                                                                        \
        const auto conformanceActual = (actual);                                                \
        const auto conformanceExpected = (expected);                                            \
        if (!(conformanceActual == conformanceExpected)) {                                      \
            ::conformance::ReportFailure(                                                       \
                __FILE__, __LINE__,                                                             \
                std::string(#actual " == " #expected ": got ") +                                \
                    std::to_string(static_cast<long long>(conformanceActual)) + ", expected " + \
                    std::to_string(static_cast<long long>(conformanceExpected)));               \
        }                                                                                       \
    } while (0)

#define CHECK_SEQUENCE(actual, expected)                                                         \
    do {                                                                                         \
        if (!((actual) == (expected))) {                                                         \
            ::conformance::ReportFailure(__FILE__, __LINE__,                                     \
                                         "sequence: got " + ::conformance::Describe(actual) +    \
                                             ", expected " + ::conformance::Describe(expected)); \
        }                                                                                        \
    } while (0)
