// A participant that walks a whole run on the simulated desktop, whatever
// language its screens speak: it answers every screen by what the screen is
// made of (the options, the entry field, the continue button, the boxes, the
// pictures of the trials), never by the words on it, and shows each screen,
// once built, and each box to an observer. The texts tool lays its
// translations out with it; the desktop tests run whole conditions with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "content/face_pictures.h"
#include "platform/sim/driver.h"

namespace screen_walk {

// Bitmap resources a participant tells apart on the screen.
inline constexpr int kPressNowPicture = FacePictureId(kPressNow);
inline constexpr int kHappyMasked = FacePictureId(kHappyLow);
inline constexpr int kHappyPrompt = FacePictureId(kHappyFull);
inline constexpr int kAngryMasked = FacePictureId(kAngryLow);
inline constexpr int kAngryPrompt = FacePictureId(kAngryFull);
inline constexpr int kNeutralMasked = FacePictureId(kNeutralLow);

inline constexpr uint32_t kKeyD = 0;
inline constexpr uint32_t kKeyK = 1;

inline bool IsPrompt(int resourceId) {
    return resourceId == kPressNowPicture || resourceId == kHappyPrompt ||
           resourceId == kAngryPrompt;
}

inline bool IsMaskedFace(int resourceId) {
    return resourceId == kHappyMasked || resourceId == kAngryMasked || resourceId == kNeutralMasked;
}

// The key a trial asks for: D for the happy prompt, K for the angry one; at
// the "press now" prompt D when the masked face was happy, K otherwise.
inline uint32_t RightKeyFor(int prompt, int maskedFace) {
    if (prompt == kPressNowPicture) {
        return maskedFace == kHappyMasked ? kKeyD : kKeyK;
    }
    return prompt == kHappyPrompt ? kKeyD : kKeyK;
}

// One control of a screen as it was placed: its rectangle is in the main
// window's client coordinates, as the layout box is.
struct ShownControl {
    HWND handle = nullptr;
    std::string className;
    DWORD style = 0;
    std::string text;
    RECT rect = {0, 0, 0, 0};
    HFONT font = nullptr;
};

// Whether the control is of the window class (names compared as the system
// compares them, without regard to case).
bool IsOfClass(const ShownControl& control, const char* className);

// A screen once every control of it exists, the controls in the order made.
struct ShownScreen {
    std::vector<ShownControl> controls;
};
ShownScreen ScreenNow(const sim::Driver& driver);

struct Observer {
    std::function<void(const ShownScreen&)> screen;
    std::function<void(const sim::MessageBoxRecord&)> box;
};

// Walks the run the driver has started to its end: the condition chosen on
// the selector, "485" typed at the first entry screen and "34" at the others,
// the first option of every other choice, each continue button clicked once it
// shows, each box closed after a second, each trial answered with its right
// key. Returns "" when the program ended with exit code 0, otherwise what went
// wrong (a screen the walk could not answer, a stall, an exit code).
std::string WalkWholeRun(sim::Driver& driver, uint32_t condition, const Observer& observer);

}  // namespace screen_walk
