#pragma once

// The program: start-up, the main window, the message loop. Never returns;
// the process exits with the quit message's code.
[[noreturn]] void ProgramEntry();
