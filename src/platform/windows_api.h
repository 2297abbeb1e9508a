// The one door to the Windows API for all program code.
//
// On Windows this is the platform's own headers. Everywhere else it is the
// simulated Windows of src/platform/sim, which declares the same subset of the
// API under the same names, with the same signatures and constant values, so
// that the program code is the same on both.
#pragma once

#if defined(_WIN32)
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

// The kernel's display calls of gdi32 (D3DKMTOpenAdapterFromHdc,
// D3DKMTWaitForVerticalBlankEvent, D3DKMTGetScanLine, D3DKMTCloseAdapter) are
// declared by the driver kit, not by windows.h. The program looks them up at
// run time (src/trials/vertical_blank.cpp) and needs only their structures.
typedef UINT D3DKMT_HANDLE;
typedef UINT D3DDDI_VIDEO_PRESENT_SOURCE_ID;
typedef struct _D3DKMT_OPENADAPTERFROMHDC {
    HDC hDc;
    D3DKMT_HANDLE hAdapter;
    LUID AdapterLuid;
    D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
} D3DKMT_OPENADAPTERFROMHDC;
typedef struct _D3DKMT_CLOSEADAPTER {
    D3DKMT_HANDLE hAdapter;
} D3DKMT_CLOSEADAPTER;
typedef struct _D3DKMT_WAITFORVERTICALBLANKEVENT {
    D3DKMT_HANDLE hAdapter;
    D3DKMT_HANDLE hDevice;
    D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
} D3DKMT_WAITFORVERTICALBLANKEVENT;
typedef struct _D3DKMT_GETSCANLINE {
    D3DKMT_HANDLE hAdapter;
    D3DDDI_VIDEO_PRESENT_SOURCE_ID VidPnSourceId;
    BOOLEAN InVerticalBlank;
    UINT ScanLine;
} D3DKMT_GETSCANLINE;
#else
#include "platform/sim/sim_api.h"
#endif
