/*
 * Owns the run's single in-memory record and reaches into it by byte offset. initResultsRecord
 * clears it and stores the facts known at the start; later values go in through slots or straight
 * into Results. The accessors do not check a slot against the record's size, so callers must take
 * slots from its layout.
 */
#include "results/results_record.h"

#include <cstring>

#include "platform/windows_api.h"

ResultsRecord Results;

namespace {

uint8_t* RecordBytes() {
    return reinterpret_cast<uint8_t*>(&Results);
}

}  // namespace

uint32_t ReadResultsU32(ResultsSlot slot) {
    uint32_t value;
    std::memcpy(&value, RecordBytes() + slot, sizeof value);
    return value;
}

void WriteResultsU32(ResultsSlot slot, uint32_t value) {
    std::memcpy(RecordBytes() + slot, &value, sizeof value);
}

char* ResultsText(ResultsSlot slot) {
    return reinterpret_cast<char*>(RecordBytes() + slot);
}

void initResultsRecord() {
    // Wipes the whole record, so this must run before any other value is stored; endTick then
    // stays 0 until the final save stamps it.
    std::memset(&Results, 0, sizeof Results);

    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    // GetVersionExA tells from this size which form of the structure to fill, and fails without
    // it.
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    GetVersionExA(&version);
    static_assert(sizeof(OSVERSIONINFOA) == sizeof(OsVersionInfo32));
    std::memcpy(&Results.osVersion, &version, sizeof version);

    // The structure is copied field by field: in a 64-bit host build its
    // addresses are wider than the 32-bit words the record keeps.
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof info);
    GetSystemInfo(&info);
    Results.systemInfo.wProcessorArchitecture = info.wProcessorArchitecture;
    Results.systemInfo.wReserved = info.wReserved;
    Results.systemInfo.dwPageSize = info.dwPageSize;
    // Only the low 32 bits are kept: 0x7FFFFFFEFFFF would be stored as 0xFFFEFFFF.
    Results.systemInfo.lpMinimumApplicationAddress =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.lpMinimumApplicationAddress));
    Results.systemInfo.lpMaximumApplicationAddress =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress));
    Results.systemInfo.dwActiveProcessorMask = static_cast<uint32_t>(info.dwActiveProcessorMask);
    Results.systemInfo.dwNumberOfProcessors = info.dwNumberOfProcessors;
    Results.systemInfo.dwProcessorType = info.dwProcessorType;
    Results.systemInfo.dwAllocationGranularity = info.dwAllocationGranularity;
    Results.systemInfo.wProcessorLevel = info.wProcessorLevel;
    Results.systemInfo.wProcessorRevision = info.wProcessorRevision;

    SYSTEMTIME now;
    GetLocalTime(&now);
    static_assert(sizeof(SYSTEMTIME) == sizeof(SystemTime32));
    std::memcpy(&Results.localTime, &now, sizeof now);

    TIMECAPS caps = {0, 0};
    timeGetDevCaps(&caps, sizeof caps);
    Results.timeCaps.wPeriodMin = caps.wPeriodMin;
    Results.timeCaps.wPeriodMax = caps.wPeriodMax;

    // The final save takes endTick from the same clock, so their unsigned difference gives the
    // elapsed milliseconds even across one wrap of the counter.
    Results.startTick = GetTickCount();
}
