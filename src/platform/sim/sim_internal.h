// Shared state of the simulated Windows, for the files of this folder and the
// test driver. Program code never includes this header.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim_api.h"

namespace sim {

// ---------------------------------------------------------------------------
// Ending a run. ExitProcess throws ProcessExit, which the driver catches at the
// top of the program's thread; Abandoned unwinds a program the test left.

struct ProcessExit {
    UINT code;
};
struct Abandoned {};

// A use of the simulated layer that the real platform would not survive, or a
// program that waits for something no test gives.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// System facts that the test sets before the program starts.

struct SystemFacts {
    uint32_t startTick = 1000000;        // GetTickCount at virtual time 0
    uint32_t multimediaClockOffset = 0;  // timeGetTime - GetTickCount
    int screenWidth = 1280;
    int screenHeight = 1024;
    int dpiX = 96;
    int dpiY = 96;
    POINT cursor = {640, 512};
    TIMECAPS timeCaps = {1, 1000000};
    SYSTEMTIME localTime = {2026, 12, 5, 18, 9, 30, 15, 250};
    OSVERSIONINFOA version = {148, 6, 1, 7601, VER_PLATFORM_WIN32_NT, "Service Pack 1"};
    SYSTEM_INFO systemInfo = {};
    std::string clipboardText = "left over from before";
    DWORD priorityClass = NORMAL_PRIORITY_CLASS;
    int threadPriority = THREAD_PRIORITY_NORMAL;
    // Non-zero: creating a top-level window fails with this error, as when
    // the desktop's heap is used up.
    DWORD topLevelWindowError = 0;
    // The program's resources of data by type and identifier, as its .exe
    // would carry them (a version resource, RCDATA); the host build has none.
    std::map<std::pair<WORD, WORD>, std::vector<uint8_t>> resources;
    // What GetCommandLineA gives: the program's name and its arguments.
    std::string commandLine = "maskface.exe";
};

SystemFacts& Facts();

// What the program has done to its process, for the tests to inspect.
struct ProcessState {
    DWORD priorityClass = NORMAL_PRIORITY_CLASS;
    int threadPriority = THREAD_PRIORITY_NORMAL;
    int cursorDisplayCount = 0;      // ShowCursor's counter; the cursor shows at >= 0
    std::vector<UINT> timerPeriods;  // periods begun and not yet ended
    int clipboardOpenCount = 0;
    bool clipboardEmptied = false;
    DWORD lastError = 0;
};
ProcessState& Process();

// ---------------------------------------------------------------------------
// Clock. Virtual milliseconds since the run began; nothing reads the wall
// clock. Tick counts wrap at 2^32 like the real ones.

uint64_t Now();
DWORD TickAt(uint64_t time);
// Moves the clock forward, running the multimedia events that fall due on
// the way, each at its own due time.
void AdvanceClockTo(uint64_t time);
// The earliest time at which something is due (window timer or multimedia
// event), or UINT64_MAX when nothing is.
uint64_t NextDueTime();
// The same clock in microseconds. Time spent by the program's own thread
// (drawing, a wait for the vertical blank) moves it on, and everything due
// meanwhile happens at its own moment.
uint64_t NowMicros();
void AdvanceClockToMicros(uint64_t time);
void SpendMicros(uint64_t micros);

// How long the system's work takes, as the test sets it: the timer's and the
// scheduler's lateness of each multimedia event, the cost of each drawing
// (given the drawing log's entry it makes, without its time), and how late a
// thread waiting for the vertical blank wakes. Unset: none.
struct DrawingEvent;
struct TimingModel {
    std::function<uint64_t()> timerLatencyMicros;
    std::function<uint64_t(const DrawingEvent& drawing)> drawingCostMicros;
    std::function<uint64_t()> vblankWakeMicros;
};
TimingModel& Timing();

// The program's own threads (threads.cpp). Each runs on the program's thread
// in turn: from the moment it is ready until it waits.
bool OnProgramOwnThread();
// The calling thread: 0 for the program's own, from 1 for those it started.
int CurrentThreadNumber();
// Runs every thread that is ready now, until none is; from the program's
// own thread only.
void RunReadyThreads();
// The earliest moment a waiting thread wakes by itself (micros), or UINT64_MAX.
uint64_t NextThreadWakeMicros();
// Time the calling thread spends in a call (a slow disk): the program's own
// thread spends it as it spends drawing time; another thread waits for it
// while the rest goes on.
void SpendOnThisThread(uint64_t micros);
// A priority set on one of the program's threads; false for other handles.
bool SetOwnThreadPriority(HANDLE thread, int priority);

// ---------------------------------------------------------------------------
// The display (display.cpp): a refresh clock, the desktop compositor and the
// log of what the screen showed.
//
// Vertical blank k falls at firstVblankMicros + k x 10^9 / refreshMilliHz
// microseconds. After each vertical blank the compositor takes the windows'
// content: at the blank itself by default, or a delay after it, as a real
// desktop compositor that starts its work a little after the blank. A
// drawing completed before that moment is taken, one completed at it or
// later waits for the next. What is taken after vertical blank k is on the
// screen during refresh k + 1, from vertical blank k + 1 to k + 2, unless
// the composition missed its deadline: then refresh k + 1 repeats what the
// screen showed before, and the late composition shows from refresh k + 2
// (if the next one does not replace it in time).

struct DisplayFacts {
    uint32_t refreshMilliHz = 60000;
    uint64_t firstVblankMicros = 0;
    bool kernelVblankCalls = true;  // gdi32 exports the D3DKMT calls (Wine 8 does not)
    bool compositionTiming = true;  // dwmapi exports DwmGetCompositionTimingInfo
    bool dwmFlushWaits =
        true;  // DwmFlush waits for the next composition (under Wine it returns at once)
    uint32_t verticalBlankLines = 45;  // lines of the blanking interval below the visible ones
    // From this moment on the kernel's wait fails at once with
    // STATUS_DEVICE_REMOVED, as after the adapter was stopped or the display
    // reset (a driver update, a monitor unplugged); never by default.
    uint64_t kernelWaitFailsFromMicros = UINT64_MAX;
    // From this moment on the adapter can be opened again and a wait on the
    // new handle succeeds (a display back after its reset); never by default.
    uint64_t adapterReopensFromMicros = UINT64_MAX;
    // The compositor's delay after vertical blank k: compositionDelayMicros,
    // plus, with compositionJitterMicros, a number from 0 to the jitter drawn
    // from the seed and k alone (so the same refresh has the same delay
    // whatever the program does). A composition taken later than the
    // deadline after its blank misses its refresh. Defaults: at the blank,
    // never missing.
    uint64_t compositionDelayMicros = 0;
    uint64_t compositionJitterMicros = 0;
    uint32_t compositionSeed = 0;
    uint64_t compositionDeadlineMicros = UINT64_MAX;
};
DisplayFacts& Display();
// The rate the system reports (EnumDisplaySettingsA, GetDeviceCaps VREFRESH):
// whole hertz, the fraction cut off.
int ReportedRefreshHz();
uint64_t VblankMicros(uint64_t index);
// The index of the first vertical blank after the moment (strictly).
uint64_t VblankIndexAfter(uint64_t micros);
// The performance counter: 10 MHz, as on current Windows, from an offset.
inline constexpr int64_t kCounterFrequency = 10000000;
int64_t CounterAt(uint64_t micros);
// For the clock: the moment of the compositor's next take, and the take.
uint64_t NextCompositionMicros();
void ComposeAtVerticalBlank();
// The compositor's delay after vertical blank k, and its own count of the
// compositions that missed their refresh and of the frames it took that
// never reached the screen (a later take replaced them first).
uint64_t CompositionDelayMicros(uint64_t index);
uint64_t CompositionsMissed();
uint64_t FramesDropped();

// What the screen shows in the trial's image area: the picture of the
// bitmap static on top (its resource id; 0 none), the "+" drawn over it and
// the red "X" drawn anywhere.
struct ScreenContent {
    int imageId = 0;
    bool cross = false;
    bool errorMark = false;
    bool operator==(const ScreenContent&) const = default;
};
// Refreshes that showed the same content, one after the other.
struct ShownRun {
    uint64_t firstRefresh = 0;
    uint64_t refreshes = 0;
    uint64_t startMicros = 0;  // vertical blank firstRefresh
    ScreenContent content;
};
// The screen's log up to the last vertical blank passed: a run ends where
// the content changes. Refresh 0 shows nothing the program drew.
const std::vector<ShownRun>& ScreenLog();
// What the compositor would take now.
ScreenContent CurrentScreenContent();
// The drawing and painting that the compositor sees (gdi.cpp, windows.cpp).
struct DrawingEvent;
void NoteDrawing(const DrawingEvent& event);
void NoteRepaint(HWND hwnd);
// Modules and their exports as GetModuleHandleA, LoadLibraryA and
// GetProcAddress find them: null for a module the system lacks.
HMODULE ModuleOfName(const char* name);

// ---------------------------------------------------------------------------
// Windows.

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HBRUSH background = nullptr;
};

// What the built-in controls keep beside the window's own fields.
struct ControlState {
    uint32_t editLimit = 30000;
    HBITMAP image = nullptr;
    bool pressed = false;
    UINT checkState = BST_UNCHECKED;
};

struct Window {
    HWND handle = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    UINT_PTR id = 0;
    RECT rect = {0, 0, 0, 0};  // in the parent's client coordinates; screen for top level
    HFONT font = nullptr;
    bool alive = true;
    bool invalid = false;       // needs a WM_PAINT
    bool erase = false;         // the next BeginPaint sends WM_ERASEBKGND
    bool frameInvalid = false;  // the frame (border) is drawn at the next paint
    bool maximized = false;
    LONG_PTR userData = 0;
    uint64_t serial = 0;  // creation order
    ControlState control;
};

// The window of a handle, or null if there is none (never was, or destroyed).
Window* FindWindowRecord(HWND hwnd);
// Every live window, in creation order.
std::vector<Window*> AllWindows();
// Every window the program made, destroyed ones included, in the order made.
std::vector<Window*> EveryWindowMade();
std::vector<Window*> ChildrenOf(HWND parent);
bool IsShown(HWND hwnd);  // visible, and every ancestor visible
// The window's rectangle in screen coordinates, and its client area there.
RECT ScreenRectOf(HWND hwnd);
RECT ClientScreenRectOf(HWND hwnd);
// The deepest visible window under a screen point, or null.
HWND WindowAtPoint(POINT screen);
HWND LockedWindow();
HWND CurrentFocus();

void RegisterClassRecord(const WindowClass& windowClass);
const WindowClass* FindClass(const std::string& name);

// Registered once on first use: "BUTTON", "STATIC", "EDIT" (controls.cpp).
void RegisterSystemClasses();

// ---------------------------------------------------------------------------
// Messages.

// Modifier keys held with an input event.
enum Modifier : unsigned {
    kNoModifier = 0,
    kControl = 1,
    kAlt = 2,
    kShift = 4,
};

// Input as the system delivers it: queued with the current time stamp, with
// the modifier state that GetKeyState reports while it is handled.
void KillAllTimersOf(HWND hwnd);

void QueueInput(HWND target, UINT message, WPARAM wParam, LPARAM lParam, unsigned modifiers);
bool InputPending();
// Runs one wait of a modal loop: dispatches one message, or waits (idles) when
// nothing is there. Used by message boxes, menus and the folder chooser.
void PumpOneMessage();
// Runs a modal loop until done() holds.
void RunModalLoop(const std::function<bool()>& done);

// Called by a wait when nothing is due at the current time. The driver gives
// the test its turn here; without a driver the clock jumps to the next due
// event, and a wait for nothing is a Failure.
using IdleHook = void (*)();
void SetIdleHook(IdleHook hook);
void Idle();

// ---------------------------------------------------------------------------
// Message boxes, answered by the test.

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
    uint64_t shownAt = 0;
    uint64_t closedAt = 0;
    bool open = true;
    int result = 0;
};
std::vector<MessageBoxRecord>& MessageBoxes();
MessageBoxRecord* OpenMessageBox();
void CloseMessageBox(int result);

// ---------------------------------------------------------------------------
// Device contexts. Each window has one (the classes that use it ask for their
// own); GetDC returns it.

struct DeviceContext {
    HWND window = nullptr;
    bool memory = false;
    HGDIOBJ font = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ bitmap = nullptr;
    COLORREF textColor = 0;
    int backgroundMode = OPAQUE;
    POINT position = {0, 0};
};
HDC DcOfWindow(HWND hwnd);
HWND WindowOfDc(HDC dc);
DeviceContext* FindDc(HDC dc);
HDC NewMemoryDc();

// GDI objects: fonts, bitmaps, brushes and pens, by handle.
enum class GdiKind { font, bitmap, brush, pen };

struct GdiObject {
    GdiKind kind = GdiKind::brush;
    bool stock = false;
    bool deleted = false;
    LOGFONTA font = {};         // fonts
    int width = 0;              // bitmaps
    int height = 0;             // bitmaps
    int resourceId = 0;         // bitmaps loaded from the resources; 0 otherwise
    COLORREF color = 0;         // brushes and pens
    int sysColorIndex = -1;     // brushes made from COLOR_xxx + 1
    std::vector<uint8_t> bits;  // bitmaps: 24-bit rows, top-down
};
HGDIOBJ NewGdiObject(const GdiObject& object);
GdiObject* FindGdiObject(HGDIOBJ handle);  // null for unknown or deleted handles
// The brush a class gives as COLOR_xxx + 1 stands for the system colour.
COLORREF SystemColor(int index);

// What was drawn, where and when: the trial frames, the overlay's guides and
// the backgrounds, in the order they happened.
struct DrawingEvent {
    uint64_t time = 0;
    uint64_t micros = 0;    // the same moment in microseconds
    std::string operation;  // "FillRect", "DrawText", "SetImage", "PaintImage", "LineTo", ...
    HWND window = nullptr;  // the window drawn on, when known
    RECT rect = {0, 0, 0, 0};
    std::string text;
    COLORREF color = 0;
    HGDIOBJ object = nullptr;  // the brush, bitmap or pen involved
    int resourceId = 0;        // the bitmap's resource identifier, if any
    POINT from = {0, 0};
    POINT to = {0, 0};
};
std::vector<DrawingEvent>& DrawingLog();
void LogDrawing(DrawingEvent event);

// ---------------------------------------------------------------------------
// Text drawing (drawing.cpp). Each "DrawText" entry of the drawing log has a
// record here with what the log's fields do not hold.

struct TextOutput {
    size_t logIndex = 0;     // the "DrawText" entry in DrawingLog()
    int backgroundMode = 0;  // of the device context while drawing
    UINT format = 0;         // DT_ flags
    int count = 0;           // the length argument as given
};
std::vector<TextOutput>& TextOutputs();

// ---------------------------------------------------------------------------
// Files, error texts and the folder chooser (files.cpp, shell_dialogs.cpp).
// Files live in the host file system; names are taken relative to a simulated
// current directory, which starts at the test process's own and never changes
// the process's real one. Another program's hold on a file, a full disk and a
// failing close are faults that a test provokes.

struct FileSystemState {
    std::string currentDirectory;           // absolute; empty until first use
    std::vector<std::string> heldByOthers;  // absolute paths open elsewhere, unshared
    // Absolute paths another program (a virus scanner, a sync client) holds
    // open for reading, sharing these modes, until this virtual time (0: for
    // good): they can be read beside it, not deleted or moved.
    struct ReadHold {
        DWORD shareMode = FILE_SHARE_READ;
        uint64_t until = 0;
    };
    std::map<std::string, ReadHold> readByOthers;
    // Written ranges of each file (offset, length) not flushed since: a power
    // cut loses them (LoseUnflushedWrites).
    std::map<std::string, std::vector<std::pair<uint64_t, uint64_t>>> unflushed;
    // Folders on a volume whose replacing move is a delete and then a rename
    // (FAT, exFAT), with the operation "MoveFileExA.rename" noted between.
    std::set<std::string> replaceByDeleteAndRename;
    // Folders whose files cannot be opened for writing (a write-protected
    // share, a folder without write permission).
    std::set<std::string> readOnlyFolders;
    // Folders on a slow disk (a USB stick, a network share, a scanner that
    // reads every write): each flush there takes this many milliseconds.
    std::map<std::string, uint32_t> flushMilliseconds;
    std::map<std::string, uint64_t> freeSpace;  // folder -> bytes it still takes
    std::map<std::string, DWORD> closeErrors;   // folder -> error of CloseHandle there
    std::vector<std::string> opened;            // every path CreateFileA opened, in order
    int localAllocations = 0;                   // FormatMessageA buffers not yet freed
    // Called as each file operation begins, with its name ("CreateFileA",
    // "WriteFile", "FlushFileBuffers", "CloseHandle", "MoveFileExA",
    // "DeleteFileA", and "MoveFileExA.rename" between the two halves of a
    // replace by delete and rename) and the absolute path it works on (a
    // move: the file moved). A test stops the process here to kill it or to
    // cut the power at that moment.
    std::function<void(const std::string& operation, const std::string& path)> beforeOperation;
};
FileSystemState& Files();
// What a power cut does to the file system: every written range not flushed
// since reads as zeros, at the length the file had reached.
void LoseUnflushedWrites();
// A name as the program gives it, made absolute against the current directory.
std::string ResolvePath(const std::string& name);
std::string CurrentDirectory();
int OpenFileCount();

struct FolderChooserRecord {
    HWND owner = nullptr;
    bool rootGiven = false;
    LPSTR displayName = nullptr;
    bool titleGiven = false;
    UINT flags = 0;
    bool callbackGiven = false;
    bool inApartment = false;  // the calling thread had entered a single-threaded apartment
    uint64_t shownAt = 0;
    bool open = true;
    bool cancelled = false;
    std::string chosen;  // the folder the test chose
};
std::vector<FolderChooserRecord>& FolderChoosers();
FolderChooserRecord* OpenFolderChooser();
// Answers the open chooser: a folder (absolute host path), or Cancel.
void AnswerFolderChooser(const std::string& folder);
void CancelFolderChooser();
int ItemsNotFreed();      // chooser items returned and not given to CoTaskMemFree
int ApartmentsEntered();  // the program thread's CoInitializeEx calls not yet undone

// ---------------------------------------------------------------------------
// Serial ports (serial.cpp): the COM ports of the machine, each a device that
// takes the bytes written to it and notes them with the moment of the write.
// A test makes a port fail or block from a moment on, as a trigger interface
// does that is unplugged, or whose line is held by its handshake.

struct SentByte {
    uint8_t value = 0;
    uint64_t micros = 0;  // the WriteFile call that wrote it
};

struct SerialPort {
    bool present = true;
    bool openElsewhere = false;  // another program has it: CreateFileA is denied
    bool stateFails = false;     // GetCommState and SetCommState fail (not a serial device)
    // From this moment on each write fails at once with writeError, as when
    // the interface is unplugged.
    uint64_t failsFromMicros = UINT64_MAX;
    DWORD writeError = ERROR_GEN_FAILURE;
    // From this moment on each write stays unfinished, as when a handshake
    // line holds the transmitter; PurgeComm or CloseHandle ends them.
    uint64_t blocksFromMicros = UINT64_MAX;
    // How long an asynchronous write takes to finish (a USB interface: about
    // a millisecond); 0: it is done within the call.
    uint64_t writeMicros = 0;
    std::vector<SentByte> sent;  // what went out on the line, in order
    // What the program set, and the handles it opened and closed.
    DCB dcb = {};
    COMMTIMEOUTS timeouts = {};
    bool stateSet = false;
    bool timeoutsSet = false;
    int opens = 0;
    int closes = 0;
    bool openNow = false;
};
// The ports by number (COM1 is 1); a number without an entry has no port.
std::map<int, SerialPort>& SerialPorts();
// For files.cpp: a device name opened, and the handles' writes and close.
bool IsSerialDeviceName(const char* name);
HANDLE OpenSerialDevice(const char* name, DWORD access, DWORD shareMode, DWORD creation,
                        DWORD flags);
bool IsSerialHandle(HANDLE handle);
BOOL WriteSerial(HANDLE handle, const void* buffer, DWORD count, LPDWORD written,
                 LPOVERLAPPED overlapped);
BOOL CloseSerial(HANDLE handle);

// ---------------------------------------------------------------------------
// Popup menus (menus.cpp), tracked modally and answered by the test.

struct MenuItemRecord {
    std::string text;
    UINT flags = 0;  // MF_ type and state bits, without MF_BYPOSITION
    UINT id = 0;     // command id; a popup item carries its submenu's handle
    HMENU submenu = nullptr;
};

struct MenuRecord {
    HMENU handle = nullptr;
    std::vector<MenuItemRecord> items;
};
// The menu of a handle, or null if it never was or has been destroyed.
MenuRecord* FindMenuRecord(HMENU menu);

// One TrackPopupMenu call, from its opening to its end.
struct PopupMenuRecord {
    HMENU menu = nullptr;
    HWND owner = nullptr;
    POINT at = {0, 0};
    UINT flags = 0;
    uint64_t openedAt = 0;
    std::vector<HMENU> levels;  // the popup, then each submenu opened from the one before
    bool open = true;
    UINT chosen = 0;  // the command chosen; 0 when cancelled
};
std::vector<PopupMenuRecord>& PopupMenus();
PopupMenuRecord* OpenPopupMenu();
// The operator's moves in the open popup, made on the program's thread.
// Opening the submenu of the item at a level closes the levels below it and
// sends WM_INITMENUPOPUP for the submenu; a grey item neither opens nor runs.
void OpenSubmenuOfItem(size_t level, size_t position);
void ChooseMenuItem(size_t level, size_t position);
void CancelPopupMenu();

// ---------------------------------------------------------------------------
// Off-screen drawing (offscreen.cpp): memory device contexts draw into the
// pixels of the bitmap selected into them (GdiObject::bits, 24-bit rows).

struct PenRecord {
    int style = 0;
    int width = 0;
};
// The style and width a pen was created with, kept after it is deleted;
// null for other handles.
const PenRecord* FindPen(HGDIOBJ pen);
bool IsMonochromeBitmap(HGDIOBJ bitmap);
// The colour of one pixel of a bitmap, or 0xFFFFFFFF outside it.
COLORREF PixelOf(HGDIOBJ bitmap, int x, int y);
// Paints a rectangle of a memory device context's bitmap (clipped to it);
// does nothing for window device contexts.
void PaintRectOnSurface(HDC dc, const RECT& rect, COLORREF color);
// Drops a device context that DeleteDC released (gdi.cpp).
void ForgetDc(HDC dc);
// Whether some device context has the object selected.
bool IsSelectedSomewhere(HGDIOBJ object);

}  // namespace sim
