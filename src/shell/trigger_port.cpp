#include "shell/trigger_port.h"

#include <cstdio>
#include <cstring>

#include "content/face_pictures.h"
#include "platform/windows_api.h"
#include "results/run_provenance.h"
#include "results/session_log.h"
#include "shell/main_window.h"

namespace {

constexpr char kPortOption[] = "--trigger-port";
constexpr char kBaudOption[] = "--trigger-baud";
constexpr uint32_t kMaxPort = 256;
constexpr uint32_t kMinBaud = 110;
constexpr uint32_t kMaxBaud = 4000000;

// Writes in flight at once. Two codes can be on their way together (a wrong
// key's code and its "X"); a port that holds eight is blocked, and the codes
// after them fail at once instead of piling up.
constexpr uint32_t kWriteSlots = 8;
// A write the port has not finished after this long ends by itself, as
// failed (the system's time-out of the port's writes).
constexpr DWORD kWriteTimeoutMs = 100;
// At the end, the codes on their way get this long to go out.
constexpr DWORD kFinishGraceMs = 200;

HANDLE Port = INVALID_HANDLE_VALUE;
bool PortOpen;

struct WriteSlot {
    OVERLAPPED overlapped;
    uint8_t code;  // the byte written, which must stay put until the write is done
    DWORD writtenAt;
    int64_t* sentAt;  // the caller's cell of the code's time, set back to 0 if it fails
    bool busy;
};
WriteSlot Slots[kWriteSlots];

uint32_t CodesSent;
uint32_t CodesFailed;
bool AnyFailed;
uint32_t FirstFailedCode;
DWORD FirstFailedAt;
DWORD FirstFailedError;

// Copies the next argument of a command line into arg (the quotes taken
// away, as the system's parser does for arguments without backslashes) and
// returns the rest; null when there is none.
const char* NextArgument(const char* line, char* arg, uint32_t room) {
    while (*line == ' ' || *line == '\t') {
        ++line;
    }
    if (*line == '\0') {
        return nullptr;
    }
    uint32_t length = 0;
    bool quoted = false;
    for (; *line != '\0' && (quoted || (*line != ' ' && *line != '\t')); ++line) {
        if (*line == '"') {
            quoted = !quoted;
        } else if (length + 1 < room) {
            arg[length++] = *line;
        }
    }
    arg[length] = '\0';
    return line;
}

// The program's name: up to the closing quote, or to the first blank.
const char* SkipProgramName(const char* line) {
    if (*line == '"') {
        const char* end = std::strchr(line + 1, '"');
        return end != nullptr ? end + 1 : line + std::strlen(line);
    }
    while (*line != '\0' && *line != ' ' && *line != '\t') {
        ++line;
    }
    return line;
}

// A whole number of at most seven digits without a leading zero; 0 if not.
uint32_t PlainNumber(const char* digits) {
    const size_t length = std::strlen(digits);
    if (length == 0 || length > 7 || digits[0] == '0') {
        return 0;
    }
    uint32_t value = 0;
    for (size_t k = 0; k < length; ++k) {
        if (digits[k] < '0' || digits[k] > '9') {
            return 0;
        }
        value = value * 10 + static_cast<uint32_t>(digits[k] - '0');
    }
    return value;
}

// "COMn", COM in any case, n from 1 to 256; 0 for anything else (a path, a
// device of another kind, COM0, COM007).
uint32_t PortNumber(const char* value) {
    for (int k = 0; k < 3; ++k) {
        if ((value[k] | 0x20) != "com"[k]) {
            return 0;
        }
    }
    const uint32_t number = PlainNumber(value + 3);
    return number <= kMaxPort ? number : 0;
}

void CopyText(char* out, uint32_t room, const char* a, const char* b = "") {
    std::snprintf(out, room, "%s%s", a, b);
}

[[noreturn]] void RefuseToStart(const char* text) {
    MessageBoxA(nullptr, text, ThisProgram().name, MB_ICONHAND | MB_TASKMODAL);
    ExitProcess(kStartFailedExitCode);
}

void NoteFailure(uint8_t code, DWORD writtenAt, DWORD error, int64_t* sentAt = nullptr) {
    ++CodesFailed;
    if (sentAt != nullptr) {
        *sentAt = 0;
    }
    // The first failure is the earliest write that failed: a blocked port's
    // first code is known as failed only later than the ones after it.
    if (!AnyFailed || static_cast<int32_t>(writtenAt - FirstFailedAt) < 0) {
        AnyFailed = true;
        FirstFailedCode = code;
        FirstFailedAt = writtenAt;
        FirstFailedError = error;
    }
}

// Counts the writes the port has finished since the last look, without
// waiting for any.
void CollectFinishedWrites() {
    for (WriteSlot& slot : Slots) {
        if (!slot.busy) {
            continue;
        }
        DWORD transferred = 0;
        if (GetOverlappedResult(Port, &slot.overlapped, &transferred, FALSE)) {
            slot.busy = false;
            if (transferred == 1) {
                ++CodesSent;
            } else {
                NoteFailure(slot.code, slot.writtenAt, 0, slot.sentAt);  // timed out unsent
            }
            continue;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_IO_INCOMPLETE) {
            slot.busy = false;
            NoteFailure(slot.code, slot.writtenAt, error == ERROR_OPERATION_ABORTED ? 0 : error,
                        slot.sentAt);
        }
    }
}

bool AnyWriteBusy() {
    for (const WriteSlot& slot : Slots) {
        if (slot.busy) {
            return true;
        }
    }
    return false;
}

// The system's text for an error, one line, or its number.
void ErrorText(DWORD error, char* out, uint32_t room) {
    char* text = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (text != nullptr) {
        std::snprintf(out, room, "%s", text);
        LocalFree(text);
        // The system's texts end with a line end, which the box's text goes on after.
        for (size_t n = std::strlen(out); n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n');) {
            out[--n] = '\0';
        }
    } else {
        std::snprintf(out, room, "Feil nr. %lu.", static_cast<unsigned long>(error));
    }
}

// Opens COMn for asynchronous writes at the speed, 8 data bits, no parity,
// one stop bit and no handshake (a trigger interface sends nothing back, and
// a handshake line left low would hold every code); DTR and RTS on, which
// some interfaces draw their power or their readiness from.
DWORD OpenPort(const TriggerOptions& options) {
    char device[32];
    std::snprintf(device, sizeof device, "\\\\.\\COM%u", static_cast<unsigned>(options.port));
    Port = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
    if (Port == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(Port, &dcb)) {
        return GetLastError();
    }
    dcb.BaudRate = options.baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fParity = 0;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = 0;
    if (!SetCommState(Port, &dcb)) {
        return GetLastError();
    }
    // Reads return at once (nothing is read); a write ends by itself after
    // the time-out, so that a held line cannot keep the codes' slots.
    COMMTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, kWriteTimeoutMs};
    if (!SetCommTimeouts(Port, &timeouts)) {
        return GetLastError();
    }
    PurgeComm(Port, PURGE_TXCLEAR | PURGE_RXCLEAR);
    return ERROR_SUCCESS;
}

}  // namespace

uint8_t PromptCode(uint32_t promptIndex) {
    switch (promptIndex) {
        case kPressNow:
            return kCodePromptPressNow;
        case kHappyFull:
            return kCodePromptHappy;
        case kAngryFull:
            return kCodePromptAngry;
        default:
            return 0;
    }
}

TriggerOptionsFault ParseTriggerOptions(const char* commandLine, TriggerOptions& options,
                                        char* offending, uint32_t room) {
    options = TriggerOptions{};
    offending[0] = '\0';
    bool portGiven = false;
    bool baudGiven = false;
    char arg[256];
    const char* rest = SkipProgramName(commandLine);
    while ((rest = NextArgument(rest, arg, sizeof arg)) != nullptr) {
        const bool isPort = std::strncmp(arg, kPortOption, sizeof kPortOption - 1) == 0;
        const bool isBaud = std::strncmp(arg, kBaudOption, sizeof kBaudOption - 1) == 0;
        const size_t nameLength = isPort ? sizeof kPortOption - 1 : sizeof kBaudOption - 1;
        if (!isPort && !isBaud) {
            if (std::strncmp(arg, "--trigger", 9) == 0) {
                CopyText(offending, room, arg);
                return TriggerOptionsFault::unknownOption;
            }
            continue;
        }
        // The value follows after "=" or as the next argument.
        char option[256];
        CopyText(option, sizeof option, arg);
        char value[256];
        if (arg[nameLength] == '=') {
            CopyText(value, sizeof value, arg + nameLength + 1);
            option[nameLength] = '\0';
        } else if (arg[nameLength] != '\0') {
            CopyText(offending, room, arg);
            return TriggerOptionsFault::unknownOption;
        } else if ((rest = NextArgument(rest, value, sizeof value)) == nullptr) {
            CopyText(offending, room, arg);
            return TriggerOptionsFault::missingValue;
        }
        char shown[520];
        std::snprintf(shown, sizeof shown, "%s %s", option, value);
        if ((isPort && portGiven) || (isBaud && baudGiven)) {
            CopyText(offending, room, shown);
            return TriggerOptionsFault::repeated;
        }
        if (isPort) {
            portGiven = true;
            options.port = PortNumber(value);
            if (options.port == 0) {
                CopyText(offending, room, shown);
                return TriggerOptionsFault::badPort;
            }
        } else {
            baudGiven = true;
            options.baud = PlainNumber(value);
            if (options.baud < kMinBaud || options.baud > kMaxBaud) {
                CopyText(offending, room, shown);
                return TriggerOptionsFault::badBaud;
            }
        }
    }
    if (baudGiven && !portGiven) {
        CopyText(offending, room, kBaudOption);
        return TriggerOptionsFault::baudWithoutPort;
    }
    return TriggerOptionsFault::none;
}

void OpenTriggerPortFromCommandLine() {
    TriggerOptions options;
    char offending[128];
    const TriggerOptionsFault fault =
        ParseTriggerOptions(GetCommandLineA(), options, offending, sizeof offending);
    char text[1024];
    if (fault != TriggerOptionsFault::none) {
        const char* why = fault == TriggerOptionsFault::missingValue ? " mangler verdien sin."
                          : fault == TriggerOptionsFault::repeated   ? " er gitt to ganger."
                          : fault == TriggerOptionsFault::baudWithoutPort
                              ? " virker bare sammen med --trigger-port."
                              : " er ikke gyldig.";
        std::snprintf(text, sizeof text,
                      "%s%s\n\nBruk: --trigger-port COMn (COM1 til COM256) og, om "
                      "triggerboksen trenger en annen hastighet enn 115200, --trigger-baud N "
                      "(110 til 4000000).\n\nProgrammet avsluttes uten \345 starte et fors\370k.",
                      offending, why);
        RefuseToStart(text);
    }
    if (options.port == 0) {
        return;
    }
    const DWORD error = OpenPort(options);
    if (error != ERROR_SUCCESS) {
        char reason[512];
        ErrorText(error, reason, sizeof reason);
        std::snprintf(text, sizeof text,
                      "Triggerporten COM%u kan ikke \345pnes (--trigger-port): %s\n\nSjekk at "
                      "triggerboksen er koblet til, at den har dette COM-nummeret i "
                      "Enhetsbehandling (Porter (COM og LPT)), og at ingen andre programmer "
                      "bruker den.\n\nProgrammet avsluttes uten \345 starte et fors\370k.",
                      static_cast<unsigned>(options.port), reason);
        RefuseToStart(text);
    }
    PortOpen = true;
    CurrentProvenance.triggerPort = options.port;
    CurrentProvenance.triggerBaud = options.baud;
}

bool TriggersOn() {
    return PortOpen;
}

void SendTriggerCode(uint8_t code, int64_t* sentAt) {
    if (sentAt != nullptr) {
        *sentAt = 0;
    }
    if (!PortOpen) {
        return;
    }
    const DWORD now = timeGetTime();
    CollectFinishedWrites();
    WriteSlot* slot = nullptr;
    for (WriteSlot& candidate : Slots) {
        if (!candidate.busy) {
            slot = &candidate;
            break;
        }
    }
    // Every slot holds a write the port has not taken: it is blocked.
    if (slot == nullptr) {
        NoteFailure(code, now, 0);
        return;
    }
    slot->overlapped = OVERLAPPED{};
    slot->code = code;
    slot->writtenAt = now;
    slot->sentAt = sentAt;
    // The code's time is the moment it is handed to the port, on the clock
    // the frame log's drawing moments are taken by.
    LARGE_INTEGER handedOver = {};
    QueryPerformanceCounter(&handedOver);
    if (WriteFile(Port, &slot->code, 1, nullptr, &slot->overlapped)) {
        ++CodesSent;
        if (sentAt != nullptr) {
            *sentAt = handedOver.QuadPart;
        }
        return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
        slot->busy = true;
        if (sentAt != nullptr) {
            *sentAt = handedOver.QuadPart;
        }
        return;
    }
    NoteFailure(code, now, error);
}

void SettleTriggerCodes() {
    if (!PortOpen) {
        return;
    }
    CollectFinishedWrites();
    for (WriteSlot& slot : Slots) {
        slot.sentAt = nullptr;
    }
}

void FinishTriggerCodes() {
    if (!PortOpen) {
        return;
    }
    const DWORD start = GetTickCount();
    CollectFinishedWrites();
    while (AnyWriteBusy() && GetTickCount() - start < kFinishGraceMs) {
        Sleep(1);
        CollectFinishedWrites();
    }
    // What the port has not taken by now it never will.
    PurgeComm(Port, PURGE_TXABORT | PURGE_TXCLEAR);
    CollectFinishedWrites();
    for (WriteSlot& slot : Slots) {
        if (slot.busy) {
            slot.busy = false;
            NoteFailure(slot.code, slot.writtenAt, 0, slot.sentAt);
        }
    }
    CloseHandle(Port);
    Port = INVALID_HANDLE_VALUE;
    PortOpen = false;
    CurrentProvenance.triggerCodesSent = CodesSent;
    CurrentProvenance.triggerCodesFailed = CodesFailed;
    if (AnyFailed) {
        CurrentProvenance.firstFailedCode = FirstFailedCode;
        CurrentProvenance.firstFailedCodeMs = FirstFailedAt;
        CurrentProvenance.firstFailedCodeError = FirstFailedError;
    }
}
