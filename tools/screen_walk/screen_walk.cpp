/*
 * Plays a participant through one run in a loop: look for the program's end, close an open box,
 * record a changed screen, then take one step on it. After each step the loop looks again, so the
 * walk follows what the program did. A screen counts as new when its list of control handles
 * differs, and flags kept per screen stop a step from being repeated. Trials are followed through
 * the drawing log, whose reading position is kept for the whole run. Problems travel back as text,
 * and an empty text means go on.
 */
#include "screen_walk.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

#include "platform/sim/sim_internal.h"

namespace screen_walk {

bool IsOfClass(const ShownControl& control, const char* className) {
    // Class names are case-insensitive ("BUTTON" is "Button").
    const std::string& name = control.className;
    // The sizes are compared first, because std::equal reads as many characters of className as
    // name has.
    return name.size() == std::strlen(className) &&
           std::equal(name.begin(), name.end(), className, [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) ==
                      std::toupper(static_cast<unsigned char>(b));
           });
}

ShownScreen ScreenNow(const sim::Driver& driver) {
    ShownScreen screen;
    for (HWND handle : driver.controls()) {
        const sim::Window* window = sim::FindWindowRecord(handle);
        if (window == nullptr) {
            continue;
        }
        screen.controls.push_back(ShownControl{handle, window->className, window->style,
                                               window->text, window->rect, window->font});
    }
    return screen;
}

namespace {

// How long the walk waits for the program to show what comes next (the
// longest reveal delay is 5 s, a trial's prompt follows its start within 2 s).
constexpr uint32_t kStallLimit = 30000;

// The type is a number in the low style bits, not a flag: BS_PUSHBUTTON is 0, so a plain bit test
// could not find it.
bool IsButtonOfType(const ShownControl& control, DWORD type) {
    return IsOfClass(control, "BUTTON") && (control.style & BS_TYPEMASK) == type;
}

bool IsPicture(const ShownControl& control) {
    return IsOfClass(control, "STATIC") && (control.style & SS_TYPEMASK) == SS_BITMAP;
}

class Walk {
  public:
    Walk(sim::Driver& driver, uint32_t condition, const Observer& observer)
        : driver_(driver), condition_(condition), observer_(observer) {}

    std::string run() {
        for (;;) {
            // The order matters: after the exit nothing is left to answer, and an open box is
            // closed before the screen gets any input.
            if (driver_.exited()) {
                return driver_.exitCode() == 0 ? ""
                                               : "the program ended with exit code " +
                                                     std::to_string(driver_.exitCode());
            }
            if (driver_.openBox() != nullptr) {
                closeBox();
                continue;
            }
            noteScreen();
            const std::string problem = answerScreen();
            if (!problem.empty()) {
                return problem;
            }
        }
    }

  private:
    // A control that changes its text or becomes visible does not make a new screen.
    bool screenChanged() const { return driver_.controls() != shownHandles_; }

    bool somethingNew() const {
        return driver_.exited() || driver_.openBox() != nullptr || screenChanged();
    }

    // Waits for the program; false (with the problem) when it shows nothing new.
    bool waitFor(const std::function<bool()>& condition, std::string& problem) {
        if (!driver_.waitUntil(condition, kStallLimit)) {
            problem = "the run stalled (nothing new for " + std::to_string(kStallLimit / 1000) +
                      " s) at the screen of " + std::to_string(shown_.controls.size()) +
                      " controls" + describeScreen();
            return false;
        }
        return true;
    }

    std::string describeScreen() const {
        std::string texts;
        for (const ShownControl& control : shown_.controls) {
            if (!control.text.empty() && control.text != " ") {
                texts += " \"" + control.text.substr(0, 40) + "\"";
            }
        }
        return texts.empty() ? "" : ":" + texts;
    }

    void closeBox() {
        // The same box may still be open on the next pass; the count lets the observer see it
        // once.
        if (driver_.boxes().size() > boxesSeen_) {
            boxesSeen_ = driver_.boxes().size();
            if (observer_.box) {
                observer_.box(*driver_.openBox());
            }
        }
        driver_.wait(1000);
        driver_.pressKey(VK_SPACE);
    }

    void noteScreen() {
        if (!screenChanged()) {
            return;
        }
        // Handles, snapshot and flags change together, so each new screen starts with its click
        // and its entry unused.
        shownHandles_ = driver_.controls();
        shown_ = ScreenNow(driver_);
        clicked_ = false;
        typed_ = false;
        if (!shown_.controls.empty() && observer_.screen) {
            observer_.screen(shown_);
        }
    }

    // The pointer leads into shown_, so it must not be kept once noteScreen takes a new snapshot.
    const ShownControl* find(const std::function<bool(const ShownControl&)>& what) const {
        for (const ShownControl& control : shown_.controls) {
            if (what(control)) {
                return &control;
            }
        }
        return nullptr;
    }

    // On a screen with a field and a button, the first call types, the second clicks and a third
    // waits for something new. An option's click sets clicked_ too, so a button on the same screen
    // is not clicked after it.
    std::string answerScreen() {
        std::string problem;
        if (shown_.controls.empty()) {
            waitFor([this] { return somethingNew(); }, problem);
            return problem;
        }
        if (find(IsPicture) != nullptr) {
            return answerTrial();
        }
        // On the selector the text must equal the condition, so condition 3 picks "3"; elsewhere
        // the first option will do.
        const ShownControl* option = find([this](const ShownControl& c) {
            return IsButtonOfType(c, BS_RADIOBUTTON) &&
                   (!onSelector() || c.text == std::to_string(condition_));
        });
        if (option != nullptr && !clicked_) {
            clicked_ = true;
            driver_.wait(500);
            driver_.click(option->handle);
            return "";
        }
        const ShownControl* field =
            find([](const ShownControl& c) { return IsOfClass(c, "EDIT"); });
        if (field != nullptr && !typed_) {
            typed_ = true;
            driver_.wait(500);
            // Unlike typed_, this count is not reset by a new screen, so "485" is typed once in
            // the run.
            driver_.type(entriesTyped_++ == 0 ? "485" : "34");
            return "";
        }
        const ShownControl* button =
            find([](const ShownControl& c) { return IsButtonOfType(c, BS_PUSHBUTTON); });
        if (button != nullptr && !clicked_) {
            HWND handle = button->handle;
            if (!waitFor([&] { return somethingNew() || driver_.isVisible(handle); }, problem)) {
                return problem;
            }
            // The wait may have ended because of a box, a new screen or the exit; the button is
            // then left alone.
            if (!somethingNew()) {
                clicked_ = true;
                driver_.wait(200);
                driver_.click(handle);
            }
            return "";
        }
        waitFor([this] { return somethingNew(); }, problem);
        return problem;
    }

    // The selector's options are the condition numbers.
    bool onSelector() const {
        return find([](const ShownControl& c) {
                   return IsButtonOfType(c, BS_RADIOBUTTON) && c.text == "1";
               }) != nullptr;
    }

    // Reads the drawing log up to the next prompt; answers it with its right key.
    std::string answerTrial() {
        int prompt = 0;
        std::string problem;
        const bool next = waitFor(
            [&] {
                const auto& log = sim::DrawingLog();
                // logRead_ outlives the call, so events read during one wait are not read again in
                // the next.
                for (; logRead_ < log.size(); ++logRead_) {
                    const sim::DrawingEvent& e = log[logRead_];
                    if (e.operation != "SetImage") {
                        continue;
                    }
                    if (IsMaskedFace(e.resourceId)) {
                        maskedFace_ = e.resourceId;
                    }
                    if (IsPrompt(e.resourceId)) {
                        prompt = e.resourceId;
                        // The return skips the loop's own increment; without this line the same
                        // prompt would be answered again.
                        ++logRead_;
                        return true;
                    }
                }
                return somethingNew();
            },
            problem);
        // If something new ended the wait without a prompt, problem is empty and run looks again;
        // after a stall it holds the text.
        if (!next || prompt == 0) {
            return problem;
        }
        driver_.wait(300);
        driver_.type(RightKeyFor(prompt, maskedFace_) == kKeyD ? "d" : "k");
        // Forgotten after the answer, so this trial's face cannot decide the next "press now"
        // prompt.
        maskedFace_ = 0;
        return "";
    }

    sim::Driver& driver_;
    const uint32_t condition_;
    const Observer& observer_;
    std::vector<HWND> shownHandles_;
    ShownScreen shown_;
    bool clicked_ = false;
    bool typed_ = false;
    uint32_t entriesTyped_ = 0;
    size_t boxesSeen_ = 0;
    size_t logRead_ = 0;
    int maskedFace_ = 0;
};

}  // namespace

// Exceptions derived from std::exception become a text too, so the caller handles them like any
// other problem.
std::string WalkWholeRun(sim::Driver& driver, uint32_t condition, const Observer& observer) {
    try {
        return Walk(driver, condition, observer).run();
    } catch (const std::exception& failure) {
        return std::string("the simulated desktop refused the walk: ") + failure.what();
    }
}

}  // namespace screen_walk
