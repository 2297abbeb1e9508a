#include "screens/form_screens.h"

// Stand-ins until the form screens are built: each ends at once.
namespace {
LRESULT CALLBACK PassOn(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return CallWindowProcA(ScreenPrevProc, w, m, wp, lp);
}
void EndAtOnce() {
    InstallScreenProc(PassOn);
    EndScreen();
}
}  // namespace

void RunMessageScreen() { EndAtOnce(); }
void RunTitleScreen() { EndAtOnce(); }
void RunChoiceScreen() { EndAtOnce(); }
void RunEntryScreen() { EndAtOnce(); }
