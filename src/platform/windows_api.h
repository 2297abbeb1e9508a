// The one door to the Windows API for all program code.
//
// On Windows this is the platform's own headers. Everywhere else it is the
// simulated Windows of src/platform/sim, which declares the same subset of the
// API under the same names, with the same signatures and constant values, so
// that the program code is the same on both. A Windows tool that runs the
// program's screens on the simulated desktop (the texts tool's layout check)
// compiles it with MASKFACE_SIMULATED_DESKTOP, and gets the simulated one.
#pragma once

#if defined(_WIN32) && !defined(MASKFACE_SIMULATED_DESKTOP)
#ifndef NOMINMAX
#define NOMINMAX
#endif
// The system bitmaps (OBM_CHECKBOXES) are declared only on request.
#ifndef OEMRESOURCE
#define OEMRESOURCE
#endif
#include <windows.h>

#include <dwmapi.h>
#include <mmsystem.h>
#include <shlobj.h>

#include "platform/kernel_display_calls.h"
#else
#include "platform/sim/sim_api.h"
#endif
