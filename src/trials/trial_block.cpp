#include "trials/trial_block.h"

// Stand-in until the trial engine is built: the block ends at once.
namespace {
LRESULT CALLBACK PassOn(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return CallWindowProcA(ScreenPrevProc, w, m, wp, lp);
}
}  // namespace

void StartTrialBlock() {
    InstallScreenProc(PassOn);
    EndScreen();
}
