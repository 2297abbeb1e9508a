// Serial ports: the COM ports a test gives the machine, opened by their
// device names, configured, and written to, synchronously or asynchronously
// (FILE_FLAG_OVERLAPPED). Each byte that goes out on a port's line is noted
// with the virtual moment of the WriteFile call that wrote it; a port can be
// made to fail each write, or to leave each write unfinished, from a moment
// on.
#include <cstring>

#include "sim_internal.h"

namespace sim {
namespace {

// An asynchronous write that has not finished: it finishes at doneAtMicros,
// or never while the port blocks.
struct PendingWrite {
    // The caller's own structure, not a copy: it must stay alive until the write is finished or
    // aborted, because Finish writes through this pointer.
    LPOVERLAPPED overlapped = nullptr;
    DWORD count = 0;
    // Has a meaning only while blocked is false. A blocked write is stored with 0 here, so blocked
    // must be tested first, or the write would count as due at once.
    uint64_t doneAtMicros = 0;
    bool blocked = false;
};

// State of one open handle. Settings and sent bytes live in the port's record instead, so they
// outlast the handle.
struct SerialHandle {
    int port = 0;
    bool overlapped = false;
    std::vector<PendingWrite> pending;
};

// Far from the files' handles, which count up from 0x40.
std::map<uintptr_t, SerialHandle> handles;
// Rises by 4 with each handle opened and is not taken back, so the value of a closed handle is not
// given to a later one.
uintptr_t nextHandle = 0x7E000000;

// The escapes stand for four characters. sizeof also counts the closing zero, which is why the
// users subtract 1 before they compare.
constexpr char kDevicePrefix[] = "\\\\.\\";

// The port number of "\\.\COMn" (COM in any case, n from 1 to 256 without a
// leading zero); 0 for any other name.
int PortNumberOf(const char* name) {
    const size_t prefix = sizeof kDevicePrefix - 1;
    if (std::strncmp(name, kDevicePrefix, prefix) != 0) {
        return 0;
    }
    const char* com = name + prefix;
    for (int k = 0; k < 3; ++k) {
        // Setting bit 0x20 turns C (0x43) into c (0x63). The zero that ends a short name becomes
        // 0x20, which matches no letter, so the loop returns before it reads past the end.
        if ((com[k] | 0x20) != "com"[k]) {
            return 0;
        }
    }
    const char* digits = com + 3;
    const size_t length = std::strlen(digits);
    // COM0, COM01 and COM1000 stop here. COM12 goes on to 1, then 1 * 10 + 2 = 12, and COM257 is
    // turned down by the last test.
    if (length == 0 || length > 3 || digits[0] == '0') {
        return 0;
    }
    int number = 0;
    for (size_t k = 0; k < length; ++k) {
        if (digits[k] < '0' || digits[k] > '9') {
            return 0;
        }
        number = number * 10 + (digits[k] - '0');
    }
    return number <= 256 ? number : 0;
}

// The pointer leads into the map and holds until CloseSerial erases the entry; opening further
// handles doesn't move it.
SerialHandle* FindSerial(HANDLE handle) {
    auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
    return it != handles.end() ? &it->second : nullptr;
}

SerialHandle* SerialOrFail(HANDLE handle) {
    SerialHandle* serial = FindSerial(handle);
    if (serial == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return serial;
}

// Ends a write with its status, as the system does in the OVERLAPPED.
void Finish(LPOVERLAPPED overlapped, DWORD error, DWORD transferred) {
    overlapped->Internal = error;
    overlapped->InternalHigh = transferred;
}

// Finishes the writes whose time has come.
void FinishDueWrites(SerialHandle& serial) {
    // Runs only from WriteSerial and GetOverlappedResult, so a write whose time has passed still
    // shows STATUS_PENDING until one of them is called for its handle.
    const uint64_t now = NowMicros();
    auto& pending = serial.pending;
    for (auto it = pending.begin(); it != pending.end();) {
        if (!it->blocked && it->doneAtMicros <= now) {
            Finish(it->overlapped, ERROR_SUCCESS, it->count);
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
}

void AbortPendingWrites(SerialHandle& serial) {
    for (const PendingWrite& write : serial.pending) {
        Finish(write.overlapped, ERROR_OPERATION_ABORTED, 0);
    }
    serial.pending.clear();
}

void NoteSent(SerialPort& port, const void* buffer, DWORD count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (DWORD k = 0; k < count; ++k) {
        port.sent.push_back({bytes[k], NowMicros()});
    }
}

// What a port reports before the program sets anything: 9600 baud, 8 data
// bits, no parity, one stop bit.
DCB DefaultState() {
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = 9600;
    dcb.fBinary = 1;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    return dcb;
}

}  // namespace

std::map<int, SerialPort>& SerialPorts() {
    static std::map<int, SerialPort> ports;
    return ports;
}

bool IsSerialDeviceName(const char* name) {
    return std::strncmp(name, kDevicePrefix, sizeof kDevicePrefix - 1) == 0;
}

// Calls that break the rules throw Failure, to stop the test, while states a real machine can be
// in return INVALID_HANDLE_VALUE with an error code. A port has one handle at a time: openNow is
// set here and cleared by CloseSerial.
HANDLE OpenSerialDevice(const char* name, DWORD access, DWORD shareMode, DWORD creation,
                        DWORD flags) {
    // The system's rules for communications devices.
    if (creation != OPEN_EXISTING || shareMode != 0) {
        throw Failure("CreateFileA: a COM port is opened with OPEN_EXISTING and no sharing");
    }
    const int number = PortNumberOf(name);
    auto it = SerialPorts().find(number);
    if (number == 0 || it == SerialPorts().end() || !it->second.present) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SerialPort& port = it->second;
    if (port.openElsewhere || port.openNow) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!(access & GENERIC_WRITE)) {
        throw Failure("CreateFileA: the simulated COM ports are opened for writing");
    }
    // Settings made through SetCommState survive closing and reopening; the defaults go only to a
    // port whose state was not set.
    if (!port.stateSet) {
        port.dcb = DefaultState();
    }
    port.openNow = true;
    ++port.opens;
    SerialHandle serial;
    serial.port = number;
    serial.overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    const uintptr_t handle = nextHandle;
    nextHandle += 4;
    handles[handle] = serial;
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(handle);
}

bool IsSerialHandle(HANDLE handle) {
    return FindSerial(handle) != nullptr;
}

// TRUE means the write is complete; FALSE with ERROR_IO_PENDING means it is under way and
// GetOverlappedResult will tell its end.
BOOL WriteSerial(HANDLE handle, const void* buffer, DWORD count, LPDWORD written,
                 LPOVERLAPPED overlapped) {
    SerialHandle* serial = SerialOrFail(handle);
    if (serial == nullptr) {
        return FALSE;
    }
    SerialPort& port = SerialPorts()[serial->port];
    if (written != nullptr) {
        *written = 0;
    }
    const uint64_t now = NowMicros();
    // Tested before blocking and before the OVERLAPPED is touched, so a port that both fails and
    // blocks reports the failure and notes no bytes.
    if (now >= port.failsFromMicros) {
        SetLastError(port.writeError);
        return FALSE;
    }
    if (!serial->overlapped) {
        if (now >= port.blocksFromMicros) {
            throw Failure("WriteFile: a synchronous write on a blocked COM port never returns");
        }
        // Noted before the time is spent, so the bytes carry the moment of the call: with
        // writeMicros 500, a write at 1000 is noted at 1000, not 1500.
        NoteSent(port, buffer, count);
        SpendOnThisThread(port.writeMicros);
        *written = count;
        return TRUE;
    }
    if (overlapped == nullptr) {
        throw Failure("WriteFile: a handle opened with FILE_FLAG_OVERLAPPED needs an OVERLAPPED");
    }
    // Must come before the reuse check: an OVERLAPPED whose write is already due may then be used
    // again.
    FinishDueWrites(*serial);
    for (const PendingWrite& write : serial->pending) {
        if (write.overlapped == overlapped) {
            throw Failure("WriteFile: an OVERLAPPED reused while its write is unfinished");
        }
    }
    overlapped->Internal = STATUS_PENDING;
    overlapped->InternalHigh = 0;
    if (now >= port.blocksFromMicros) {
        // No bytes are noted, since none reach the line. The entry leaves the list only through
        // PURGE_TXABORT or CloseSerial.
        serial->pending.push_back({overlapped, count, 0, true});
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    NoteSent(port, buffer, count);
    if (port.writeMicros == 0) {
        Finish(overlapped, ERROR_SUCCESS, count);
        if (written != nullptr) {
            *written = count;
        }
        return TRUE;
    }
    // The time counts from this call, not from the end of an earlier pending write.
    serial->pending.push_back({overlapped, count, now + port.writeMicros, false});
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

// The handle must be one that IsSerialHandle accepts. The map entry is erased last, because serial
// points into it and is still needed to end the writes and find the port.
BOOL CloseSerial(HANDLE handle) {
    SerialHandle* serial = FindSerial(handle);
    AbortPendingWrites(*serial);
    SerialPort& port = SerialPorts()[serial->port];
    port.openNow = false;
    ++port.closes;
    handles.erase(reinterpret_cast<uintptr_t>(handle));
    return TRUE;
}

}  // namespace sim

using namespace sim;

BOOL WINAPI GetCommState(HANDLE file, LPDCB dcb) {
    SerialHandle* serial = SerialOrFail(file);
    if (serial == nullptr) {
        return FALSE;
    }
    const SerialPort& port = SerialPorts()[serial->port];
    if (port.stateFails) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    *dcb = port.dcb;
    return TRUE;
}

BOOL WINAPI SetCommState(HANDLE file, LPDCB dcb) {
    SerialHandle* serial = SerialOrFail(file);
    if (serial == nullptr) {
        return FALSE;
    }
    if (dcb->DCBlength != sizeof(DCB)) {
        throw Failure("SetCommState: DCBlength must be sizeof(DCB)");
    }
    SerialPort& port = SerialPorts()[serial->port];
    if (port.stateFails) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    // Refused settings leave the port's earlier ones in place: a ByteSize of 9 changes nothing and
    // doesn't set stateSet.
    if (dcb->BaudRate == 0 || dcb->ByteSize < 5 || dcb->ByteSize > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    port.dcb = *dcb;
    port.stateSet = true;
    return TRUE;
}

BOOL WINAPI SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts) {
    SerialHandle* serial = SerialOrFail(file);
    if (serial == nullptr) {
        return FALSE;
    }
    SerialPort& port = SerialPorts()[serial->port];
    // Kept on the port's record only; WriteSerial takes its timing from writeMicros and
    // blocksFromMicros.
    port.timeouts = *timeouts;
    port.timeoutsSet = true;
    return TRUE;
}

BOOL WINAPI PurgeComm(HANDLE file, DWORD flags) {
    SerialHandle* serial = SerialOrFail(file);
    if (serial == nullptr) {
        return FALSE;
    }
    // The other purge flags are accepted without effect. Bytes of an aborted write that were noted
    // when it was issued stay in the port's list.
    if (flags & PURGE_TXABORT) {
        AbortPendingWrites(*serial);
    }
    return TRUE;
}

BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred,
                                BOOL wait) {
    SerialHandle* serial = SerialOrFail(file);
    if (serial == nullptr) {
        return FALSE;
    }
    FinishDueWrites(*serial);
    for (const PendingWrite& write : serial->pending) {
        if (write.overlapped != overlapped) {
            continue;
        }
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        if (write.blocked) {
            throw Failure("GetOverlappedResult: waits for a write the blocked port never finishes");
        }
        // The difference can't wrap below zero: FinishDueWrites has just removed the unblocked
        // writes that were due, so this one's time lies ahead.
        SpendOnThisThread(write.doneAtMicros - NowMicros());
        FinishDueWrites(*serial);
        // Needed, since FinishDueWrites erases from the vector this loop runs over, which leaves
        // the loop's iterator and write invalid.
        break;
    }
    *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    // Also reached by writes no longer in the list, whose outcome is read from the OVERLAPPED: an
    // aborted one gives FALSE with ERROR_OPERATION_ABORTED.
    const DWORD status = static_cast<DWORD>(overlapped->Internal);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    return TRUE;
}
