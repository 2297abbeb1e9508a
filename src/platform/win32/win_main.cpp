// The Windows entry point of both deliverables. The program takes no command
// line; everything happens in ProgramEntry, which ends the process itself.
#include "platform/windows_api.h"
#include "shell/entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ProgramEntry();
}
