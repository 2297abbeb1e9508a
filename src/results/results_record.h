// The results record: the one byte image of everything a run produces.
//
// "results.bin" is nothing but a sequence of these 18030-byte images, so the
// layout is a file format: packed, little-endian, every field at a fixed
// offset (checked below), and the Windows structures inside it stored in
// their 32-bit layouts whatever the bitness of the build.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// TIMECAPS as stored: minimum and maximum period of the multimedia timer.
struct TimeCaps32 {
    uint32_t wPeriodMin;
    uint32_t wPeriodMax;
};

struct SystemTime32 {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

// SYSTEM_INFO in its 32-bit layout: the two addresses and the processor mask
// are 32-bit words here, as a 32-bit program receives them.
struct SystemInfo32 {
    uint16_t wProcessorArchitecture;
    uint16_t wReserved;
    uint32_t dwPageSize;
    uint32_t lpMinimumApplicationAddress;
    uint32_t lpMaximumApplicationAddress;
    uint32_t dwActiveProcessorMask;
    uint32_t dwNumberOfProcessors;
    uint32_t dwProcessorType;
    uint32_t dwAllocationGranularity;
    uint16_t wProcessorLevel;
    uint16_t wProcessorRevision;
};

struct OsVersionInfo32 {
    uint32_t dwOSVersionInfoSize;
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId;
    char szCSDVersion[128];
};

// The answer and the accumulated time of one form screen.
struct ScreenResult {
    uint32_t answer;
    uint32_t time;
};

struct Rect32 {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct LayoutBoxField {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

inline constexpr uint32_t kTextFieldSize = 129;
inline constexpr uint32_t kBlockAreaCount = 26;
inline constexpr uint32_t kBlockAreasSize = 17304;

struct ResultsRecord {
    uint32_t condition;
    uint32_t startTick;
    uint32_t endTick;
    LayoutBoxField layoutBox;
    Rect32 clientRect;
    TimeCaps32 timeCaps;
    uint32_t reservedA[2];
    SystemTime32 localTime;
    SystemInfo32 systemInfo;
    OsVersionInfo32 osVersion;
    uint32_t reservedB;
    uint32_t conditionTime;
    char labNumber[kTextFieldSize];
    uint32_t labNumberTime;
    ScreenResult titleResults[12];
    ScreenResult introResults[8];
    ScreenResult demographyIntroResult;
    ScreenResult goodbyeResult;
    uint8_t blockAreas[kBlockAreasSize];
    ScreenResult genderResult;
    ScreenResult handednessResult;
    char age[kTextFieldSize];
    uint32_t ageTime;
};

#pragma pack(pop)

static_assert(sizeof(TimeCaps32) == 8);
static_assert(sizeof(SystemTime32) == 16);
static_assert(sizeof(SystemInfo32) == 36);
static_assert(sizeof(OsVersionInfo32) == 148);
static_assert(sizeof(ScreenResult) == 8);
static_assert(sizeof(ResultsRecord) == 18030);
static_assert(offsetof(ResultsRecord, condition) == 0x000);
static_assert(offsetof(ResultsRecord, startTick) == 0x004);
static_assert(offsetof(ResultsRecord, endTick) == 0x008);
static_assert(offsetof(ResultsRecord, layoutBox) == 0x00C);
static_assert(offsetof(ResultsRecord, clientRect) == 0x01C);
static_assert(offsetof(ResultsRecord, timeCaps) == 0x02C);
static_assert(offsetof(ResultsRecord, reservedA) == 0x034);
static_assert(offsetof(ResultsRecord, localTime) == 0x03C);
static_assert(offsetof(ResultsRecord, systemInfo) == 0x04C);
static_assert(offsetof(ResultsRecord, osVersion) == 0x070);
static_assert(offsetof(ResultsRecord, reservedB) == 0x104);
static_assert(offsetof(ResultsRecord, conditionTime) == 0x108);
static_assert(offsetof(ResultsRecord, labNumber) == 0x10C);
static_assert(offsetof(ResultsRecord, labNumberTime) == 0x18D);
static_assert(offsetof(ResultsRecord, titleResults) == 0x191);
static_assert(offsetof(ResultsRecord, introResults) == 0x1F1);
static_assert(offsetof(ResultsRecord, demographyIntroResult) == 0x231);
static_assert(offsetof(ResultsRecord, goodbyeResult) == 0x239);
static_assert(offsetof(ResultsRecord, blockAreas) == 0x241);
static_assert(offsetof(ResultsRecord, genderResult) == 0x45D9);
static_assert(offsetof(ResultsRecord, handednessResult) == 0x45E1);
static_assert(offsetof(ResultsRecord, age) == 0x45E9);
static_assert(offsetof(ResultsRecord, ageTime) == 0x466A);

// The one record of the run, in static storage.
extern ResultsRecord Results;

// Slots: screen and block records name the fields they write by their byte
// offset in the record, so that fields at odd offsets are reached safely.
using ResultsSlot = uint32_t;

inline constexpr ResultsSlot SlotOf(size_t fieldOffset) {
    return static_cast<ResultsSlot>(fieldOffset);
}

uint32_t ReadResultsU32(ResultsSlot slot);
void WriteResultsU32(ResultsSlot slot, uint32_t value);
char* ResultsText(ResultsSlot slot);

// The trial count of block area a (1 to 26): areas 1 to 4 hold the 16-trial
// blocks, areas 5 to 26 the 24-trial blocks.
constexpr uint32_t BlockAreaTrialCount(uint32_t area) {
    return area <= 4 ? 16 : 24;
}

// The areas follow each other without gaps, each seven arrays of N + 1 words.
constexpr uint32_t BlockAreaOffset(uint32_t area) {
    uint32_t offset = offsetof(ResultsRecord, blockAreas);
    for (uint32_t a = 1; a < area; ++a) {
        offset += 7 * 4 * (BlockAreaTrialCount(a) + 1);
    }
    return offset;
}

// The arrays of a block area, in their order within the area.
enum class BlockArray : uint32_t {
    response = 0,
    onset = 1,
    firstRt = 2,
    correctedRt = 3,
    order = 4,
    correctKey = 5,
    correct = 6,
};

constexpr ResultsSlot BlockArraySlot(uint32_t area, BlockArray array) {
    return BlockAreaOffset(area) +
           static_cast<uint32_t>(array) * 4 * (BlockAreaTrialCount(area) + 1);
}

static_assert(BlockAreaOffset(kBlockAreaCount + 1) == offsetof(ResultsRecord, genderResult));

// Zeroes the record and captures the start-of-run facts: operating-system
// version, system information, local time, timer capabilities, start tick.
void initResultsRecord();
