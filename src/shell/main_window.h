// The one top-level window and the state that every screen draws with.
#pragma once

#include "platform/windows_api.h"

extern HWND MainWindow;
extern HINSTANCE ModuleHandle;
// The main window's own device context (the class has CS_OWNDC), obtained
// once when the window is created and held for the whole run.
extern HDC WindowDC;
// The message loop's one message record: its time field is the time stamp of
// the message being dispatched, which screens take as the moment of an answer.
extern MSG LoopMessage;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the class "BGWIN" and creates the main window from the control
// template; WM_CREATE runs inside. If either fails, the system's reason is
// shown in a stop box and the process ends with kStartFailedExitCode.
void CreateMainWindow();

inline constexpr UINT kStartFailedExitCode = 1;
