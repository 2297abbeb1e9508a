// How far a run got: the furthest screen of its condition's script that the
// record shows reached, and whether the run was interrupted.
//
// The program writes its checkpoint in the pause after a screen has ended, so
// every screen a recovered record shows has ended; the run was interrupted
// during the next one. A run is known as interrupted by its record alone, never
// by the name of its file, which a lab may rename or merge into another: the
// final save stamps endTick with the tick count before it writes either file,
// and a checkpoint is never stamped. A saved run can thus hold endTick 0 only
// if it was saved in the very millisecond at which the tick count wraps to 0,
// once in 49.7 days of uptime.
#include <algorithm>
#include <cstddef>

#include "reading/results_reader.h"
#include "screens/form_screens.h"

namespace results_tool {

namespace {

constexpr uint32_t kScreenResultSize = sizeof(ScreenResult);

// Whether the answer slot lies in the array of results that starts at begin.
bool InArray(ResultsSlot answer, size_t begin, size_t count) {
    return answer >= begin && answer < begin + count * kScreenResultSize;
}

uint32_t BlockOf(ResultsSlot answer, size_t begin) {
    return static_cast<uint32_t>((answer - begin) / kScreenResultSize + 1);
}

// A form screen, named by the field its answer lands in, which tells every
// screen of the scripts apart.
std::string FormScreenName(ResultsSlot answer) {
    const size_t titles = offsetof(ResultsRecord, titleResults);
    const size_t intros = offsetof(ResultsRecord, introResults);
    if (answer == offsetof(ResultsRecord, condition)) {
        return "condition selector";
    }
    if (answer == offsetof(ResultsRecord, labNumber)) {
        return "laboratory number";
    }
    if (InArray(answer, titles, 12)) {
        return "title screen of block " + std::to_string(BlockOf(answer, titles));
    }
    if (InArray(answer, intros, 8)) {
        return "introduction to block " + std::to_string(BlockOf(answer, intros));
    }
    if (answer == offsetof(ResultsRecord, demographyIntroResult)) {
        return "questionnaire introduction";
    }
    if (answer == offsetof(ResultsRecord, genderResult)) {
        return "gender question";
    }
    if (answer == offsetof(ResultsRecord, handednessResult)) {
        return "handedness question";
    }
    if (answer == offsetof(ResultsRecord, age)) {
        return "age question";
    }
    if (answer == offsetof(ResultsRecord, goodbyeResult)) {
        return "closing screen";
    }
    return "screen answering at offset " + std::to_string(answer);
}

// A form screen has been shown once its time slot has counted the time on it
// or its answer slot holds an answer (a choice, 999 for a skip, or a text).
bool FormScreenReached(const ResultsRecord& record, const FormScreenRecord& screen) {
    return RecordU32(record, screen.timeSlot) != 0 || RecordU32(record, screen.answerSlot) != 0;
}

// The area (1 to 26) of a trial-block record, or 0 for any other record.
uint32_t DesignArea(const ScreenRecord* screen, const ResultsContent& content) {
    for (uint32_t area = 1; area <= kBlockAreaCount; ++area) {
        if (screen == &content.designs[area - 1]) {
            return area;
        }
    }
    return 0;
}

std::string TrialBlockName(const ResultsRecord& record, uint32_t position, uint32_t area,
                           const ResultsContent& content) {
    std::string name =
        "trial block " + std::to_string(position) + " of " + std::to_string(kBlockPositions);
    const char* designName = content.designs[area - 1].name;
    if (designName != nullptr && designName[0] != '\0') {
        name += std::string(" \"") + designName + "\"";
    }
    const uint32_t n = BlockAreaTrialCount(area);
    uint32_t answered = 0;
    for (uint32_t t = 0; t < n; ++t) {
        answered += AreaValue(record, area, BlockArray::firstRt, t) != 0 ? 1 : 0;
    }
    if (answered < n) {
        name += ", " + std::to_string(answered) + " of " + std::to_string(n) + " trials answered";
    }
    return name;
}

// Where a screen's results end up zero unless it was never passed: the time
// slot of a form screen (it counts the time on the screen, never 0 once the
// screen has ended), the block area of a trial block (its order is drawn as
// the block starts).
uint32_t PassedScreenMark(const ScreenEntry& entry, const ResultsContent& content) {
    const uint32_t area = DesignArea(entry.record, content);
    if (area != 0) {
        return BlockAreaOffset(area);
    }
    return static_cast<const FormScreenRecord&>(*entry.record).timeSlot;
}

}  // namespace

uint32_t ZeroTailBegin(const ResultsRecord& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    uint32_t begin = kRecordSize;
    while (begin > 0 && bytes[begin - 1] == 0) {
        --begin;
    }
    return begin;
}

bool StartFactsInZeroTail(const ResultsRecord& record) {
    // Every run records its start-up facts before its first screen: the
    // Windows version, the page size and the processors.
    const uint32_t tail = ZeroTailBegin(record);
    const uint32_t startFacts[] = {
        static_cast<uint32_t>(offsetof(ResultsRecord, systemInfo.dwPageSize)),
        static_cast<uint32_t>(offsetof(ResultsRecord, systemInfo.dwNumberOfProcessors)),
        static_cast<uint32_t>(offsetof(ResultsRecord, osVersion.dwMajorVersion)),
        static_cast<uint32_t>(offsetof(ResultsRecord, osVersion.dwPlatformId))};
    for (const uint32_t fact : startFacts) {
        if (fact >= tail) {
            return true;
        }
    }
    return false;
}

namespace {

// A screen of the run's script whose results lie in the zeros that end the
// record though the run had passed it.
struct ScreenInTail {
    uint32_t screen = 0;  // 1 on; 0: none
    std::string name;
};

// The first such screen, and how many there are.
ScreenInTail FirstScreenInTail(const ResultsRecord& record, const RecordCheck& check,
                               const ResultsContent& content, uint32_t& count) {
    const uint32_t tail = ZeroTailBegin(record);
    const bool saved = record.endTick != 0;
    // A saved run passed every screen of its script; an interrupted one every
    // screen before the last it shows reached.
    const RunProgress& progress = check.progress;
    const uint32_t passedBefore = saved ? progress.screenCount + 1 : progress.lastScreen;
    ScreenInTail first;
    count = 0;
    uint32_t screen = 0;
    uint32_t blockPosition = 0;
    for (const ScreenEntry* entry = content.scripts[record.condition];
         entry->kind != EntryKind::end || entry->record != nullptr; ++entry) {
        if (entry->record == nullptr) {
            continue;  // saving and closing
        }
        ++screen;
        const uint32_t area = DesignArea(entry->record, content);
        blockPosition += area != 0 ? 1 : 0;
        if (screen >= passedBefore) {
            break;
        }
        if (PassedScreenMark(*entry, content) < tail) {
            continue;
        }
        if (count++ == 0) {
            first.screen = screen;
            first.name = area != 0
                             ? "trial block " + std::to_string(blockPosition) + " of " +
                                   std::to_string(kBlockPositions)
                             : FormScreenName(
                                   static_cast<const FormScreenRecord&>(*entry->record).answerSlot);
        }
    }
    return first;
}

}  // namespace

std::string FindTornTail(const ResultsRecord& record, const RecordCheck& check,
                         const ResultsContent& content) {
    // A write cut short by a power cut leaves the record's later bytes zero
    // (the file is padded up to its length with zeros, or was already that
    // long). The zeros that end a record are a tear when they cover the
    // results of a screen the run had passed.
    const uint32_t tail = ZeroTailBegin(record);
    if (StartFactsInZeroTail(record)) {
        return "torn: zero from offset " + std::to_string(tail) +
               " to its end, where the start-up facts every run records lie (its Windows "
               "version, processors): a write cut short";
    }
    uint32_t count = 0;
    const ScreenInTail first = FirstScreenInTail(record, check, content, count);
    if (first.screen == 0) {
        return "";
    }
    return "torn: zero from offset " + std::to_string(tail) +
           " to its end, where the results of screen " + std::to_string(first.screen) + " (" +
           first.name + ") lie, though the run " +
           (record.endTick != 0 ? std::string("was saved after its last screen")
                                : "reached screen " + std::to_string(check.progress.lastScreen)) +
           ": a write cut short";
}

std::string ScreensInZeroTail(const ResultsRecord& record, const RecordCheck& check,
                              const ResultsContent& content) {
    uint32_t count = 0;
    const ScreenInTail first = FirstScreenInTail(record, check, content, count);
    if (first.screen == 0) {
        return "";
    }
    return std::to_string(count) + (count == 1 ? " screen" : " screens") + " from screen " +
           std::to_string(first.screen) + " (" + first.name + ")";
}

RunProgress FindRunProgress(const ResultsRecord& record, const RecordCheck& check,
                            const ResultsContent& content) {
    RunProgress progress;
    progress.interrupted = record.endTick == 0;
    uint32_t blockPosition = 0;
    for (const ScreenEntry* entry = content.scripts[record.condition];
         entry->kind != EntryKind::end || entry->record != nullptr; ++entry) {
        if (entry->record == nullptr) {
            continue;  // saving and closing
        }
        ++progress.screenCount;
        const uint32_t area = DesignArea(entry->record, content);
        if (area != 0) {
            ++blockPosition;
            if (check.areas[area - 1] != AreaState::notReached) {
                progress.lastScreen = progress.screenCount;
                progress.lastScreenName = TrialBlockName(record, blockPosition, area, content);
            }
            continue;
        }
        // Every record of the scripts that is not a trial block's is a form screen's.
        const auto& screen = static_cast<const FormScreenRecord&>(*entry->record);
        if (FormScreenReached(record, screen)) {
            progress.lastScreen = progress.screenCount;
            progress.lastScreenName = FormScreenName(screen.answerSlot);
        }
    }
    return progress;
}

}  // namespace results_tool
