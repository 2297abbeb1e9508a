// Event codes for EEG, MEG and eye-tracking recordings: one byte on a serial
// (COM) port at each stimulus onset and response, for a trigger interface
// that shows up as a COM port and turns each byte written into a code on the
// recording's trigger channel.
//
// The port lives in the shell because the events come from three
// subsystems that all build on it: the trial blocks (onsets and keys), the
// save (its code) and the start-up (the command line, the opening). Each
// event source makes one call here; this unit owns the port, the codes'
// writes and their tally for the session log.
//
// Off unless the command line names a port: then no call here touches the
// system, and the program behaves as it always has. With a port, each write
// is asynchronous (FILE_FLAG_OVERLAPPED), so that a code never holds up the
// schedule; a port that fails or blocks during the run costs its codes, which
// the session log counts, and the run goes on.
#pragma once

#include <cstdint>

// The codes (documented in docs/event-codes.md, the lab guide and the codebook).
inline constexpr uint8_t kCodeBlockBase = 100;  // + b when block b (1 to 12) begins
inline constexpr uint8_t kCodeFixation = 1;     // the "+"
inline constexpr uint8_t kCodeMask = 2;         // each noise mask
inline constexpr uint8_t kCodeFace = 3;         // the masked face (low contrast)
inline constexpr uint8_t kCodeErrorMark = 5;    // the red "X"
inline constexpr uint8_t kCodePromptHappy = 21;
inline constexpr uint8_t kCodePromptAngry = 22;
inline constexpr uint8_t kCodePromptPressNow = 23;  // "Trykk nå!"
inline constexpr uint8_t kCodeFirstResponse = 31;   // + key: 31 D, 32 K
inline constexpr uint8_t kCodeCorrection = 41;      // + key: 41 D, 42 K
inline constexpr uint8_t kCodeResultsSaved = 250;

// The prompt's code by its FaceBitmaps index (content/face_pictures.h); 0 for
// an index that is no prompt.
uint8_t PromptCode(uint32_t promptIndex);

// The command line's trigger options. Port 0: none named.
struct TriggerOptions {
    uint32_t port = 0;  // COMn: n from 1 to 256
    uint32_t baud = 115200;
};

enum class TriggerOptionsFault {
    none,
    missingValue,     // an option without its value
    badPort,          // not COM1 to COM256
    badBaud,          // not a whole number from 110 to 4000000
    repeated,         // an option given twice
    baudWithoutPort,  // --trigger-baud alone
    unknownOption,    // another option that begins with --trigger
};

// Reads the options from a command line as GetCommandLineA gives it (the
// program's name first, quoted or not). Other arguments are ignored, as
// they always were; `offending` receives the argument at fault (at most
// room - 1 characters).
TriggerOptionsFault ParseTriggerOptions(const char* commandLine, TriggerOptions& options,
                                        char* offending, uint32_t room);

// At start-up, before anything of the run: with --trigger-port, opens and
// sets up the port; if the options are wrong or the port cannot be opened,
// a box tells why and the process ends with exit code 1, having written
// nothing.
void OpenTriggerPortFromCommandLine();

// Whether a port is open for codes.
bool TriggersOn();

// Writes one code now, without waiting for it to go out. Nothing without a port.
// With sentAt, the performance counter's count (QueryPerformanceCounter) of
// the moment the code was handed to the port goes there; a code that fails,
// at once or later, sets it back to 0, until SettleTriggerCodes lets it go.
void SendTriggerCode(uint8_t code, int64_t* sentAt = nullptr);

// Counts the writes the port has finished, without waiting, and lets go of
// the sentAt cells of every code: those still on their way keep their time.
// Called before the cells are read (a block's end).
void SettleTriggerCodes();

// After the last code (the save's): gives the codes still on their way a
// moment to go out, counts the rest as failed, closes the port and notes the
// tally for the session log.
void FinishTriggerCodes();
