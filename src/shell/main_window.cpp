#include "shell/main_window.h"

#include "build_variant.h"
#include "operator/operator_tools.h"
#include "results/checkpoint.h"
#include "results/frame_log.h"
#include "results/results_files.h"
#include "screens/control_builder.h"
#include "screens/layout.h"
#include "shell/sequencer.h"
#include "trials/random_order.h"

HWND MainWindow;
HINSTANCE ModuleHandle;
HDC WindowDC;
MSG LoopMessage;

namespace {

// Own device context, background painted by the parent's rules, and no
// Close item: the window is closed by the program alone.
constexpr UINT kMainClassStyle =
    CS_OWNDC | CS_PARENTDC | CS_NOCLOSE | CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW;

// WM_CREATE: the drawing state every screen uses, the random generator and,
// in the operator build, the menu and then the overlay (which adds its item
// to the menu and hooks in front of it).
LRESULT OnCreate(HWND window) {
    MainWindow = window;
    ComputeLayoutBox(window);
    SeedRandom();
    if constexpr (kOperatorBuild) {
        SetUpOperatorMenu();
        SetUpLayoutOverlay();
    }
    return 0;
}

// WM_LBUTTONDOWN with Ctrl: skip the running screen; with Ctrl and Alt, also
// close the program without saving. A run ended on purpose leaves no
// checkpoint: it goes before the skip, which would write a new one.
LRESULT OnControlClick(HWND window) {
    const bool endRun = GetKeyState(VK_MENU) < 0;
    if (endRun) {
        DiscardCheckpoint();
    }
    SendMessageA(window, WM_APP_SKIP, 0, 0);
    if (endRun) {
        SendMessageA(window, WM_CLOSE, 0, 0);
    }
    return 0;
}

// WM_DESTROY: tear down in the reverse order of set-up and end the loop.
LRESULT OnDestroy() {
    if constexpr (kOperatorBuild) {
        TearDownLayoutOverlay();
        TearDownOperatorMenu();
    }
    DeleteFonts();
    WaitForFrameLog();
    ReleaseCheckpointFolder();
    PostQuitMessage(0);
    return 0;
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(window);
        case WM_LBUTTONDOWN:
            if (wParam & MK_CONTROL) {
                return OnControlClick(window);
            }
            break;
        case WM_QUERYENDSESSION:
            // Refuse log-off and shut-down while a participant is running.
            return 0;
        case WM_DESTROY:
            return OnDestroy();
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void CreateMainWindow() {
    ModuleHandle = GetModuleHandleA(nullptr);
    ControlTemplate.hInstance = ModuleHandle;

    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = kMainClassStyle;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = ModuleHandle;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = "BGWIN";
    windowClass.hIconSm = nullptr;
    // Without its window the run could not go on, nor end: the system's
    // reason is shown and the program ends with a failure code.
    if (RegisterClassExA(&windowClass) == 0 || CreateFromTemplate(ControlTemplate) == nullptr) {
        MainWindow = nullptr;
        showLastError();
        ExitProcess(kStartFailedExitCode);
    }
}
