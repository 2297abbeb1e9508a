// The simulated Windows: the subset of the Win32 API (ANSI functions) that the
// program uses, declared with the platform's names, signatures and constant
// values, and implemented in this folder over a virtual clock and a headless
// desktop. Written from the documented behaviour of each function; only what
// the program relies on is provided.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types. LONG and DWORD are 32 bits wide, as on Windows; the pointer-sized
// types follow the host's pointer width.

#define WINAPI
#define CALLBACK
#define APIENTRY

// An int, not a C++ bool, so a function may return a nonzero value other than 1. Test a result
// against FALSE rather than for equality with TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int INT;
// Fixed at 32 bits because long has 64 on many hosts, which would change the size of the
// structures below and the wrap-around of arithmetic.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef char CHAR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef uintptr_t DWORD_PTR;
typedef UINT_PTR WPARAM;
// Signed, unlike WPARAM, and as wide as a pointer, so a message can carry either a number or the
// address of a structure in it.
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
// Holds red in the lowest byte, then green, then blue, the reverse of the usual RRGGBB notation:
// pure blue is 0x00FF0000.
typedef DWORD COLORREF;
typedef UINT MMRESULT;
typedef long HRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
// UTF-16 code units, as on Windows.
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef BOOL* LPBOOL;
typedef LONG* PLONG;

typedef void* HANDLE;
typedef HANDLE HLOCAL;
typedef HANDLE HGLOBAL;
// A plain pointer, so that a font, bitmap, brush or pen handle converts to it without a cast.
// Going back to the typed handle needs one, as in CreatePen's return.
typedef void* HGDIOBJ;

// Declares a structure of its own for each handle type, so the compiler refuses a window handle
// where a menu handle is wanted. The member only makes the structure complete; a handle is a value
// to pass around, not a pointer to follow.
#define MASKFACE_SIM_HANDLE(name) \
    struct name##__ {             \
        int unused;               \
    };                            \
    typedef struct name##__* name

MASKFACE_SIM_HANDLE(HWND);
MASKFACE_SIM_HANDLE(HINSTANCE);
MASKFACE_SIM_HANDLE(HMENU);
MASKFACE_SIM_HANDLE(HDC);
MASKFACE_SIM_HANDLE(HFONT);
MASKFACE_SIM_HANDLE(HBITMAP);
MASKFACE_SIM_HANDLE(HBRUSH);
MASKFACE_SIM_HANDLE(HPEN);
MASKFACE_SIM_HANDLE(HICON);
MASKFACE_SIM_HANDLE(HRGN);
MASKFACE_SIM_HANDLE(HRSRC);
// The same type as HINSTANCE, so a module handle can be passed as the instance of a window class
// without a cast.
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;

#define TRUE 1
#define FALSE 0

// The result is unsigned: for a packed coordinate of -1 it gives 65535, so positions that may be
// negative have to be cast to short first.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | (((WORD)((BYTE)(b))) << 8)))
// The first argument becomes the low half: MAKELONG(3, 5) is 0x00050003, from which LOWORD gives 3
// and HIWORD gives 5.
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | (((DWORD)((WORD)(b))) << 16)))
// The step through DWORD stops sign extension where WPARAM has 64 bits. MAKELONG(0, 0x8000) is a
// negative LONG; widened directly it would fill the upper half with ones, while this way it stays
// 0x80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// Puts a 16-bit identifier where a name pointer is expected. The result must not be read as a
// string; IS_INTRESOURCE tells the two apart by the bits above the low 16, which are zero for an
// identifier.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
// RGB(255, 128, 0) is 0x000080FF. Each part is cut to a byte, so 256 becomes 0 instead of spilling
// into the next colour.
#define RGB(r, g, b) \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
// For 0x000080FF the low word is 0x80FF, and shifting it by 8 leaves 0x80, which is 128. The cut
// to a word first keeps blue out.
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// ---------------------------------------------------------------------------
// Structures.

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagRECT {
    LONG left;
    LONG top;
    // Right and bottom lie just outside the rectangle: left 10 and right 13 cover columns 10, 11
    // and 12, and the width is right minus left, 3. PaintRectOnSurface relies on this in its loop
    // bounds.
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

// The four arguments are the first four members of MSG, in the same order; DispatchMessageA passes
// them on from the message it is given.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef void(CALLBACK* LPTIMECALLBACK)(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

typedef struct tagWNDCLASSEXA {
    // Has to be set to the size of the structure before RegisterClassExA is called, as Windows
    // uses it to tell the structure's version.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // Either a brush or, on Windows, a system colour's number plus one cast to a brush. The one is
    // added so that colour 0 differs from no brush: COLOR_BTNFACE gives 15 + 1 = 16.
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXA;

typedef struct tagCREATESTRUCTA {
    // The last argument of CreateWindowExA, handed through unchanged, which lets a window
    // procedure reach its own data as early as WM_NCCREATE.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height comes before width and y before x, the reverse of CreateWindowExA's parameters, so
    // set these by name and not by position.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

typedef struct tagPAINTSTRUCT {
    // The same structure must go from BeginPaint to EndPaint, as this context is valid only
    // between the two.
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// Includes the closing zero, so a face name has at most 31 characters.
#define LF_FACESIZE 32
typedef struct tagLOGFONTA {
    // Negative asks for a character height and positive for a cell height, which includes the
    // internal leading. A 10 point font at 96 dots per inch is 10 * 96 / 72, about 13, and is
    // given as -13.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA;

typedef struct tagTEXTMETRICA {
    // The sum of tmAscent and tmDescent. tmInternalLeading lies inside it, while tmExternalLeading
    // is extra space to add between lines.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICA, *LPTEXTMETRICA;

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, which on Windows can exceed the bytes the pixels need
    // because rows are padded; step through rows by this and not by the width.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP;

typedef struct _SYSTEMTIME {
    // The weekday stands between month and day, so filling this structure by position needs care.
    // Months count from 1 and weekdays from 0 for Sunday.
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

typedef struct _SYSTEM_INFO {
    // The two forms share the same four bytes: the architecture is the low half of dwOemId on a
    // little-endian machine.
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

typedef struct _OSVERSIONINFOA {
    // To be filled with the structure's size before GetVersionExA is called; Windows fails the
    // call otherwise.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct timecaps_tag {
    UINT wPeriodMin;
    UINT wPeriodMax;
} TIMECAPS, *LPTIMECAPS;

typedef struct tagMOUSEINPUT {
    // A relative movement unless MOUSEEVENTF_ABSOLUTE is set; then dx and dy run from 0 to 65535
    // across the screen, whatever its size in pixels.
    LONG dx;
    LONG dy;
    DWORD mouseData;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
} MOUSEINPUT;

typedef struct tagKEYBDINPUT {
    WORD wVk;
    WORD wScan;
    // Without KEYEVENTF_KEYUP the entry is a press, so one full keystroke takes two entries, and a
    // press without its release leaves the key down.
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
} KEYBDINPUT;

typedef struct tagHARDWAREINPUT {
    DWORD uMsg;
    WORD wParamL;
    WORD wParamH;
} HARDWAREINPUT;

typedef struct tagINPUT {
    // Says which member of the union counts: INPUT_MOUSE for mi, INPUT_KEYBOARD for ki. SendInput
    // takes the size of this whole structure, not of the member.
    DWORD type;
    union {
        MOUSEINPUT mi;
        KEYBDINPUT ki;
        HARDWAREINPUT hi;
    };
} INPUT, *LPINPUT;

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// An asynchronous read or write of a handle opened with FILE_FLAG_OVERLAPPED:
// Internal holds the status (STATUS_PENDING while it runs), InternalHigh the
// bytes moved once it is done.
typedef struct _OVERLAPPED {
    // For serial writes this holds a Win32 error code once the write ends, which
    // GetOverlappedResult hands to SetLastError. The caller must keep the structure alive and
    // unshared until then.
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// A serial port's settings (GetCommState, SetCommState): the line's speed
// and framing, and its handshake.
typedef struct _DCB {
    // Must equal the size of the structure, or SetCommState throws Failure. Reading the settings
    // with GetCommState first fills it in and keeps the other members as they are.
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    // Fills the bit fields up to one DWORD: those above take 15 bits, and 15 + 17 = 32. A change
    // to one width has to be made good here, or the members that follow move.
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    // Data bits in each character; SetCommState accepts 5 to 8.
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
} DCB, *LPDCB;

// A serial port's time-outs in milliseconds (SetCommTimeouts).
typedef struct _COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    // On Windows the limit for one write is this times the number of bytes plus the constant: 2
    // and 50 allow 2 * 10 + 50 = 70 ms for 10 bytes. Both zero means no limit.
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

// Only the address matters: the chooser keeps the folder in a table under it, and
// SHGetPathFromIDListA looks it up there. CoTaskMemFree ends the item's life, after which a lookup
// throws.
typedef struct _ITEMIDLIST {
    BYTE opaque[1];
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef LPITEMIDLIST PIDLIST_ABSOLUTE;
typedef LPCITEMIDLIST PCIDLIST_ABSOLUTE;
typedef int(CALLBACK* BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);

typedef struct _browseinfoA {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    // Must have room for MAX_PATH characters, as no size goes with it; the chooser writes up to
    // 259 and a closing zero. It may be null.
    LPSTR pszDisplayName;
    LPCSTR lpszTitle;
    UINT ulFlags;
    // The simulated chooser records whether a callback was given but doesn't call it.
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;

// ---------------------------------------------------------------------------
// Messages.

#define WM_NULL 0x0000
// Follows WM_NCCREATE although its number is lower: the numbers say nothing about the order in
// which messages arrive.
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
// Makes GetMessageA return 0, which ends a message loop; it goes to no window procedure.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGED 0x007D
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
// First and last of the range to give as a filter for keyboard messages. WM_CHAR at 0x0102 lies
// inside it, so characters pass as well as key presses.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_KEYLAST 0x0109
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
// The low word of wParam is the control's identifier and the high word its notification: EN_CHANGE
// from control 5 arrives as 0x03000005. lParam holds the control's window and is 0 for a menu.
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_INITMENUPOPUP 0x0117
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_USER 0x0400
#define WM_APP 0x8000

// Bits that are combined in a mouse message's wParam: the left button held with Shift gives 0x0001
// + 0x0004 = 0x0005, so test with a mask and not for equality.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key, whose presses arrive as WM_SYSKEYDOWN rather than WM_KEYDOWN.
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

#define INPUT_MOUSE 0
#define INPUT_KEYBOARD 1
#define MOUSEEVENTF_MOVE 0x0001
#define MOUSEEVENTF_LEFTDOWN 0x0002
#define MOUSEEVENTF_LEFTUP 0x0004
#define MOUSEEVENTF_RIGHTDOWN 0x0008
#define MOUSEEVENTF_RIGHTUP 0x0010
#define MOUSEEVENTF_ABSOLUTE 0x8000
#define KEYEVENTF_KEYUP 0x0002

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// ---------------------------------------------------------------------------
// Windows, classes and controls.

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
// WS_BORDER and WS_DLGFRAME together. A window with a border alone has one of the two bits, so a
// test for a caption must compare the masked style with the full value.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L

#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_CLIENTEDGE 0x00000200L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_OWNDC 0x0020
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000

// The most negative int, so no real position or size is mistaken for it.
#define CW_USEDEFAULT ((int)0x80000000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOW 5

// Negative because indexes from 0 up address the extra bytes a class asks for with cbWndExtra.
#define GWL_WNDPROC (-4)
#define GWLP_WNDPROC (-4)
#define GWL_ID (-12)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
// Use this with the Ptr functions: SetWindowLongA takes 32 bits and would cut a 64-bit pointer
// short.
#define GWLP_USERDATA (-21)

// The NO flags switch parts of SetWindowPos off, so with flags of 0 it moves, sizes and reorders
// the window. SWP_NOSIZE and SWP_NOMOVE, 0x0003 together, leave only the rest.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

#define RDW_INVALIDATE 0x0001
#define RDW_ERASE 0x0004
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_FRAME 0x0400

#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
// The kinds of button are numbers, not bits: 9 contains the bit of BS_DEFPUSHBUTTON. Mask the
// style with BS_TYPEMASK and compare the whole value.
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_TYPEMASK 0x0000000FL
#define BS_VCENTER 0x00000C00L
#define BS_MULTILINE 0x00002000L
#define BN_CLICKED 0
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001

#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_BITMAP 0x0000000EL
// Cuts out the kind of static control, which is a number like the button kinds; SS_NOTIFY and
// SS_CENTERIMAGE lie above it and can be added freely.
#define SS_TYPEMASK 0x0000001FL
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define IMAGE_BITMAP 0

#define ES_LEFT 0x0000L
#define ES_MULTILINE 0x0004L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NUMBER 0x2000L
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
// Sent before the changed text is shown, while EN_CHANGE follows after, in spite of the order of
// the numbers.
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXEDGE 45
#define SM_CYEDGE 46

#define COLOR_BTNFACE 15

#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
// Has the same number as IDI_APPLICATION; only the choice between LoadCursorA and LoadIconA tells
// the two apart.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define OBM_CHECKBOXES 32759

#define MB_OK 0x00000000L
#define MB_ICONHAND 0x00000010L
// Contains the bit of MB_ICONHAND, since 0x30 is 0x20 + 0x10. To find out which icon was asked
// for, compare the whole icon digit.
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define IDOK 1

// Popup menus.
#define MF_STRING 0x00000000L
// The flags with value 0 describe the lack of another flag, so a bit test can't find them: an item
// is enabled when neither MF_GRAYED nor MF_DISABLED is set.
#define MF_ENABLED 0x00000000L
#define MF_UNCHECKED 0x00000000L
#define MF_BYCOMMAND 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MFT_RADIOCHECK 0x00000200L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define TPM_LEFTALIGN 0x0000L
// Makes TrackPopupMenu return the chosen item's identifier in its BOOL, with 0 when nothing was
// chosen, instead of sending WM_COMMAND.
#define TPM_RETURNCMD 0x0100L

// ---------------------------------------------------------------------------
// GDI.

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define VREFRESH 116

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define BLACK_PEN 7
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

#define TRANSPARENT 1
#define OPAQUE 2

#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
// Takes effect on Windows only together with DT_SINGLELINE.
#define DT_VCENTER 0x00000004
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_NOCLIP 0x00000100
// Only measures: DrawTextA changes the rectangle to fit the text and draws nothing.
#define DT_CALCRECT 0x00000400

#define FW_NORMAL 400
#define ANSI_CHARSET 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define PROOF_QUALITY 2
#define VARIABLE_PITCH 2
#define FF_SWISS (2 << 4)

#define PS_SOLID 0
// The one raster operation BitBlt carries out here; with a different one it returns FALSE and logs
// nothing.
#define SRCCOPY ((DWORD)0x00CC0020)

// ---------------------------------------------------------------------------
// Kernel.

#define INFINITE 0xFFFFFFFF
// Counts the closing zero, so the longest path has 259 characters. SHGetPathFromIDListA refuses
// one of 260.
#define MAX_PATH 260
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF
#define THREAD_PRIORITY_BELOW_NORMAL (-1)

#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define REALTIME_PRIORITY_CLASS 0x00000100
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define FILE_APPEND_DATA 0x0004
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
// The same bit as GENERIC_WRITE but for another parameter of CreateFileA; the compiler can't
// notice if the two are swapped.
#define FILE_FLAG_OVERLAPPED 0x40000000
#define MAXDWORD 0xffffffff
// Serial ports: framing, handshake lines and the purge of their buffers.
#define NOPARITY 0
#define ONESTOPBIT 0
#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008
#define STATUS_PENDING ((DWORD)0x00000103L)
// Every bit is set, so a test for FILE_ATTRIBUTE_DIRECTORY would succeed on a missing file.
// Compare with this value first.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// All ones, not null, so a null check doesn't catch a failed CreateFileA. CreateEventA and
// CreateThread, by contrast, report failure with null on Windows.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
// Can also be the low half of a valid position in a large file; GetLastError decides which it is.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_BAD_COMMAND 22L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INVALID_NAME 123L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_WRONG_DISK 34L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NETNAME_DELETED 64L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_IO_INCOMPLETE 996L
#define ERROR_IO_PENDING 997L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L

// The function then allocates the text itself and takes the buffer argument as the address of a
// pointer, which the caller passes to LocalFree afterwards.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000

#define VER_PLATFORM_WIN32_NT 2
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_INTEL_PENTIUM 586

// ---------------------------------------------------------------------------
// Multimedia timer.

#define TIMERR_NOERROR 0
#define TIMERR_BASE 96
#define TIMERR_NOCANDO (TIMERR_BASE + 1)
#define MMSYSERR_NOERROR 0
#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000

// ---------------------------------------------------------------------------
// Shell.

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002

// COM, which the shell's dialogs need on the calling thread.
#define S_OK ((HRESULT)0L)
// A success code although it isn't S_OK. From CoInitializeEx it means the thread had already
// entered, and it still calls for its own CoUninitialize.
#define S_FALSE ((HRESULT)1L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Zero, so it can't be found with a bit test: CoInitializeEx masks the flags with
// COINIT_APARTMENTTHREADED and takes a result of 0 as this model.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2

// ---------------------------------------------------------------------------
// Functions. Grouped by the system library that provides them on Windows.

// user32: classes, windows and window procedures.
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc);
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param);
BOOL WINAPI DestroyWindow(HWND hwnd);
BOOL WINAPI IsWindow(HWND hwnd);
BOOL WINAPI ShowWindow(HWND hwnd, int command);
BOOL WINAPI IsWindowVisible(HWND hwnd);
BOOL WINAPI UpdateWindow(HWND hwnd);
BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL WINAPI LockWindowUpdate(HWND hwnd);
BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect);
// Gives screen coordinates, whereas GetClientRect gives the client area's own, with left and top
// at 0.
BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect);
BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HWND WINAPI GetParent(HWND hwnd);
HWND WINAPI SetFocus(HWND hwnd);
HWND WINAPI GetFocus(void);
LONG WINAPI GetWindowLongA(HWND hwnd, int index);
LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value);
LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text);
// Needed to pass messages on to a window procedure that SetWindowLongPtrA has replaced, as on
// Windows the earlier value may not be a plain function address.
LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// user32: messages and timers.
LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message and returns, while SendMessageA returns only after the window procedure has
// run. A pointer posted in lParam must therefore outlive the calling function.
BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
// Goes before DispatchMessageA in a loop: it is what turns key presses into WM_CHAR messages.
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
LONG WINAPI GetMessageTime(void);
UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id);

// user32: input, cursor, clipboard, system facts, resources.
short WINAPI GetKeyState(int virtualKey);
UINT WINAPI SendInput(UINT count, LPINPUT inputs, int size);
BOOL WINAPI SetCursorPos(int x, int y);
BOOL WINAPI SetForegroundWindow(HWND hwnd);
HWND WINAPI GetForegroundWindow(void);
BOOL WINAPI GetCursorPos(LPPOINT point);
int WINAPI ShowCursor(BOOL show);
BOOL WINAPI OpenClipboard(HWND owner);
BOOL WINAPI EmptyClipboard(void);
BOOL WINAPI CloseClipboard(void);
int WINAPI GetSystemMetrics(int index);
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);

// user32: painting.
HDC WINAPI GetDC(HWND hwnd);
int WINAPI ReleaseDC(HWND hwnd, HDC dc);
HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
// Ends what BeginPaint began. On Windows a WM_PAINT handler that leaves the area invalid gets the
// message again and again.
BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int WINAPI DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);

// user32: popup menus.
HMENU WINAPI CreatePopupMenu(void);
BOOL WINAPI DestroyMenu(HMENU menu);
BOOL WINAPI AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text);
BOOL WINAPI InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text);
BOOL WINAPI ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text);
BOOL WINAPI DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                           const RECT* reservedRect);
BOOL WINAPI CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
DWORD WINAPI CheckMenuItem(HMENU menu, UINT id, UINT check);
UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags);
int WINAPI GetMenuItemCount(HMENU menu);
BOOL WINAPI EndMenu(void);

// gdi32.
int WINAPI GetDeviceCaps(HDC dc, int index);
HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);
// Returns the object that was selected before. Keep it and select it again before the new one is
// deleted, since an object must not be deleted while a context holds it.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
HGDIOBJ WINAPI GetStockObject(int index);
int WINAPI GetObjectA(HANDLE object, int size, LPVOID buffer);
BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size);
COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
int WINAPI SetBkMode(HDC dc, int mode);
BOOL WINAPI GdiFlush(void);
// Takes null or a known context and returns one that holds a 1 x 1 monochrome bitmap, so a larger
// bitmap has to be selected before drawing shows. DeleteDC ends it, not ReleaseDC.
HDC WINAPI CreateCompatibleDC(HDC dc);
BOOL WINAPI DeleteDC(HDC dc);
// To get colour, pass a window's context: a new memory context still holds its monochrome bitmap
// and yields another such. A width or height of 0 returns the stock 1 x 1 bitmap, a negative one
// null.
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX,
                   int sourceY, DWORD rop);
HPEN WINAPI CreatePen(int style, int width, COLORREF color);
BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// A line from (0, 0) to (3, 0) sets columns 0, 1 and 2. The next one starts at (3, 0), so joined
// lines don't draw their shared point twice.
BOOL WINAPI LineTo(HDC dc, int x, int y);

// kernel32.
HMODULE WINAPI GetModuleHandleA(LPCSTR name);
[[noreturn]] void WINAPI ExitProcess(UINT exitCode);
DWORD WINAPI GetTickCount(void);
void WINAPI Sleep(DWORD milliseconds);
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info);
void WINAPI GetSystemInfo(LPSYSTEM_INFO info);
void WINAPI GetLocalTime(LPSYSTEMTIME time);
HANDLE WINAPI GetCurrentProcess(void);
HANDLE WINAPI GetCurrentThread(void);
DWORD WINAPI GetPriorityClass(HANDLE process);
BOOL WINAPI SetPriorityClass(HANDLE process, DWORD priorityClass);
int WINAPI GetThreadPriority(HANDLE thread);
BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
// The program's own resources of data (the version resource, RCDATA).
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
// The last of three steps: FindResourceA finds the entry, LoadResource turns it into data and this
// gives the address. SizeofResource takes the entry from the first step, not the data.
LPVOID WINAPI LockResource(HGLOBAL data);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

// Threads, events and critical sections (threads.cpp). A thread the program
// creates runs on the simulated clock in turn with the program's own: it
// runs from the moment it can until it waits (for an event, a sleep, a slow
// disk), and wakes at its moment of virtual time, so that every run is exact.
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                           LPDWORD threadId);
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                           LPCSTR name);
// With an event created with manualReset FALSE, one waiting thread is let through and the event
// resets itself; otherwise it stays set until ResetEvent.
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);
DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
// Only the simulation's own fields: program code never looks inside.
typedef struct {
    int owner;  // 0: free; otherwise the owning thread's number
    int depth;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);
// Read it right after the call that failed, since later calls may overwrite the value.
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);
DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                            LPSTR buffer, DWORD size, va_list* arguments);
HLOCAL WINAPI LocalFree(HLOCAL memory);
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags,
                          HANDLE templateFile);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
BOOL WINAPI SetEndOfFile(HANDLE file);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                      LPOVERLAPPED overlapped);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read,
                     LPOVERLAPPED overlapped);
BOOL WINAPI FlushFileBuffers(HANDLE file);
DWORD WINAPI GetFileAttributesA(LPCSTR name);
BOOL WINAPI DeleteFileA(LPCSTR name);
BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
BOOL WINAPI CloseHandle(HANDLE handle);
DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL WINAPI SetCurrentDirectoryA(LPCSTR path);
// The current directory in full, whatever letters its name has.
DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path);
// The program's command line as the system keeps it, program name first.
LPSTR WINAPI GetCommandLineA(void);

// Serial ports (serial.cpp): CreateFileA opens one by its device name
// (\\.\COM1 to \\.\COM256); WriteFile, CloseHandle and the calls below
// take its handle.
BOOL WINAPI GetCommState(HANDLE file, LPDCB dcb);
BOOL WINAPI SetCommState(HANDLE file, LPDCB dcb);
BOOL WINAPI SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts);
// PURGE_TXABORT ends the handle's unfinished writes with
// ERROR_OPERATION_ABORTED.
BOOL WINAPI PurgeComm(HANDLE file, DWORD flags);
// Whether an asynchronous operation is done; with wait FALSE, an unfinished
// one fails with ERROR_IO_INCOMPLETE.
BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                                BOOL wait);

// winmm.
MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT size);
MMRESULT WINAPI timeBeginPeriod(UINT period);
// Has to be given the same period as the timeBeginPeriod call it undoes.
MMRESULT WINAPI timeEndPeriod(UINT period);
MMRESULT WINAPI timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                             UINT flags);
MMRESULT WINAPI timeKillEvent(UINT id);
// Wraps to 0 after about 49.7 days. Unsigned subtraction still gives the right span: 0x00000010
// minus 0xFFFFFFF0 is 0x20, or 32 ms.
DWORD WINAPI timeGetTime(void);

// shell32 and ole32.
PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA info);
BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE item, LPSTR path);
void WINAPI CoTaskMemFree(LPVOID memory);
HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD flags);
// Due once for each CoInitializeEx that returned S_OK or S_FALSE, and not after
// RPC_E_CHANGED_MODE; one call too many throws Failure.
void WINAPI CoUninitialize(void);

// ---------------------------------------------------------------------------
// Display timing: the display mode, the performance counter, the desktop
// compositor's timing and the kernel's vertical-blank calls. Programs look up
// the compositor's and the kernel's calls at run time (GetProcAddress), as
// they must on Windows, where a system may lack them.

typedef uint32_t UINT32;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// Signed, so failures such as 0xC000000D are negative. STATUS_SUCCESS is 0, the opposite of a
// BOOL's sense.
typedef LONG NTSTATUS;
typedef BYTE BOOLEAN;
// Stands for a function of unknown signature; cast it to the real one before the call.
typedef INT_PTR(WINAPI* FARPROC)(void);

typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    // Overlays the two halves: HighPart 1 and LowPart 2 read as 4294967298 on a little-endian
    // machine.
    LONGLONG QuadPart;
} LARGE_INTEGER;

typedef struct _LUID {
    DWORD LowPart;
    LONG HighPart;
} LUID;

typedef struct _POINTL {
    LONG x;
    LONG y;
} POINTL;

// The display's mode. The union of the printer and display members holds the
// display's here.
typedef struct _devicemodeA {
    BYTE dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINTL dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
} DEVMODEA, *LPDEVMODEA;

#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define ENUM_REGISTRY_SETTINGS ((DWORD)-2)
#define DM_BITSPERPEL 0x00040000L
#define DM_PELSWIDTH 0x00080000L
#define DM_PELSHEIGHT 0x00100000L
#define DM_DISPLAYFLAGS 0x00200000L
#define DM_DISPLAYFREQUENCY 0x00400000L

typedef ULONGLONG QPC_TIME;
typedef ULONGLONG DWM_FRAME_COUNT;

typedef struct _UNSIGNED_RATIO {
    // A rate as a fraction, which keeps values a whole number can't: 60000 / 1001 is about 59.94
    // Hz.
    UINT32 uiNumerator;
    UINT32 uiDenominator;
} UNSIGNED_RATIO;

// What the compositor tells of its timing; the program reads the refresh and
// the vertical-blank clock.
typedef struct _DWM_TIMING_INFO {
    UINT32 cbSize;
    UNSIGNED_RATIO rateRefresh;
    // In ticks of the performance counter, not in a fixed unit: at 10,000,000 ticks a second, a 60
    // Hz refresh takes about 166,667.
    QPC_TIME qpcRefreshPeriod;
    UNSIGNED_RATIO rateCompose;
    QPC_TIME qpcVBlank;
    DWM_FRAME_COUNT cRefresh;
    UINT cDXRefresh;
    QPC_TIME qpcCompose;
    DWM_FRAME_COUNT cFrame;
    UINT cDXPresent;
    DWM_FRAME_COUNT cRefreshFrame;
    DWM_FRAME_COUNT cFrameSubmitted;
    UINT cDXPresentSubmitted;
    DWM_FRAME_COUNT cFrameConfirmed;
    UINT cDXPresentConfirmed;
    DWM_FRAME_COUNT cRefreshConfirmed;
    UINT cDXRefreshConfirmed;
    DWM_FRAME_COUNT cFramesLate;
    UINT cFramesOutstanding;
    DWM_FRAME_COUNT cFrameDisplayed;
    QPC_TIME qpcFrameDisplayed;
    DWM_FRAME_COUNT cRefreshFrameDisplayed;
    DWM_FRAME_COUNT cFrameComplete;
    QPC_TIME qpcFrameComplete;
    DWM_FRAME_COUNT cFramePending;
    QPC_TIME qpcFramePending;
    DWM_FRAME_COUNT cFramesDisplayed;
    DWM_FRAME_COUNT cFramesComplete;
    DWM_FRAME_COUNT cFramesPending;
    DWM_FRAME_COUNT cFramesAvailable;
    DWM_FRAME_COUNT cFramesDropped;
    DWM_FRAME_COUNT cFramesMissed;
    DWM_FRAME_COUNT cRefreshNextDisplayed;
    DWM_FRAME_COUNT cRefreshNextPresented;
    DWM_FRAME_COUNT cRefreshesDisplayed;
    DWM_FRAME_COUNT cRefreshesPresented;
    DWM_FRAME_COUNT cRefreshStarted;
    ULONGLONG cPixelsReceived;
    ULONGLONG cPixelsDrawn;
    DWM_FRAME_COUNT cBuffersEmpty;
} DWM_TIMING_INFO;

#define E_INVALIDARG ((HRESULT)0x80070057L)
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define STATUS_DEVICE_REMOVED ((NTSTATUS)0xC00002B6L)

#include "platform/kernel_display_calls.h"

// kernel32: the performance counter and modules.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
// Ticks in a second, the divisor that turns a difference of two QueryPerformanceCounter readings
// into time.
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
HMODULE WINAPI LoadLibraryA(LPCSTR name);
BOOL WINAPI FreeLibrary(HMODULE module);
// Returns null on Windows when the module lacks the function, so check the result before calling
// through it.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);

// user32: the display's mode.
BOOL WINAPI EnumDisplaySettingsA(LPCSTR device, DWORD mode, DEVMODEA* devMode);

// dwmapi.
HRESULT WINAPI DwmGetCompositionTimingInfo(HWND hwnd, DWM_TIMING_INFO* timingInfo);
HRESULT WINAPI DwmFlush(void);

// gdi32: the kernel's display calls.
NTSTATUS APIENTRY D3DKMTOpenAdapterFromHdc(D3DKMT_OPENADAPTERFROMHDC* open);
// Closes the adapter that D3DKMTOpenAdapterFromHdc opened; the wait and scan line calls below need
// it open.
NTSTATUS APIENTRY D3DKMTCloseAdapter(const D3DKMT_CLOSEADAPTER* close);
NTSTATUS APIENTRY D3DKMTWaitForVerticalBlankEvent(const D3DKMT_WAITFORVERTICALBLANKEVENT* wait);
NTSTATUS APIENTRY D3DKMTGetScanLine(D3DKMT_GETSCANLINE* scanLine);
