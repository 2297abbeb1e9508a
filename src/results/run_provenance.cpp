#include "results/run_provenance.h"

// All zero until the program fills it: an unknown display, no refresh measured.
RunProvenance CurrentProvenance = {};

void NoteDisplay(HDC dc) {
    CurrentProvenance.displayWidth = static_cast<uint32_t>(GetDeviceCaps(dc, HORZRES));
    CurrentProvenance.displayHeight = static_cast<uint32_t>(GetDeviceCaps(dc, VERTRES));
    CurrentProvenance.displayDpi = static_cast<uint32_t>(GetDeviceCaps(dc, LOGPIXELSX));
}
