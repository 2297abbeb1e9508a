#include <cstdio>

#include "conformance.h"

namespace conformance {
namespace {
int failures = 0;
const char* currentCase = "";
}  // namespace

std::vector<Case>& Cases() {
    static std::vector<Case> cases;
    return cases;
}

void ReportFailure(const char* file, int line, const std::string& what) {
    ++failures;
    std::printf("FAILED %s (%s:%d): %s\n", currentCase, file, line, what.c_str());
}

void PumpFor(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

namespace {
void SendOne(INPUT input) {
    SendInput(1, &input, sizeof input);
}
}  // namespace

void ClickAt(int x, int y) {
    SetCursorPos(x, y);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendOne(input);
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendOne(input);
}

void PressKey(WORD virtualKey) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    SendOne(input);
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    SendOne(input);
}

std::string Describe(const std::vector<Seen>& seen) {
    std::string text = "{";
    for (const Seen& s : seen) {
        char item[64];
        std::snprintf(item, sizeof item, " w%d:0x%04X/%lu", s.window, s.message,
                      static_cast<unsigned long>(s.wParam));
        text += item;
    }
    return text + " }";
}

}  // namespace conformance

int main() {
    using namespace conformance;
    for (const Case& c : Cases()) {
        currentCase = c.name;
        const int before = failures;
        c.run();
        std::printf("%s %s\n", failures == before ? "ok    " : "FAILED", c.name);
    }
    std::printf("%d case(s), %d failure(s)\n", static_cast<int>(Cases().size()), failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
