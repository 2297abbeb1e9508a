/*
 * Cuts a results file, or bytes in memory, into records of fixed size and judges what each one
 * holds. The two Read functions copy each whole record into a FileRecord, pass it to the sink at
 * once and report the bytes left over; FileFault puts that report into words. CheckRecord works on
 * one record by itself: first the header fields, then each block area, then the progress of the
 * run and a possible torn tail, which can change the verdict on areas already judged. Area values
 * are reached by byte offset through AreaValue and RecordU32.
 */
#include "reading/results_reader.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace results_tool {

// The record is read by copying its bytes into the packed structure, which
// gives the stored values only where the machine is little-endian, as the
// file is.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kOsVersionSize = 148;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string OffsetText(uint64_t offset) {
    return std::to_string(offset);
}

// Index counts from 0 and the run from 1: with records of 18030 bytes, index 2 is run 3 at offset
// 36060. `bytes` must hold a whole record.
FileRecord MakeRecord(uint64_t index, const uint8_t* bytes) {
    FileRecord record;
    record.run = static_cast<uint32_t>(index + 1);
    record.offset = index * kRecordSize;
    std::memcpy(&record.record, bytes, kRecordSize);
    return record;
}

// Areas count from 1 and the designs from 0, hence the step back by one. A design without a name
// leaves just the number.
std::string AreaLabel(uint32_t area, const ResultsContent& content) {
    std::string label = "area " + std::to_string(area);
    const char* name = content.designs[area - 1].name;
    if (name != nullptr && name[0] != '\0') {
        label += std::string(" \"") + name + "\"";
    }
    return label;
}

// Takes the start of the next area as this one's end, so BlockAreaOffset is also asked for one
// past the last area. One byte that is not zero is enough to count the area as begun.
bool AreaAllZero(const ResultsRecord& record, uint32_t area) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    const uint32_t begin = BlockAreaOffset(area);
    const uint32_t end = BlockAreaOffset(area + 1);
    for (uint32_t i = begin; i < end; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// Why a block area that is not all zero does not hold a block's results, or
// the empty text when it does.
std::string WrittenAreaFault(const ResultsRecord& record, uint32_t area) {
    // Each array of an area has n + 1 elements: one per trial and a closing one, checked below.
    const uint32_t n = BlockAreaTrialCount(area);
    std::vector<bool> seen(n, false);
    for (uint32_t p = 0; p < n; ++p) {
        const uint32_t t = AreaValue(record, area, BlockArray::order, p);
        // The range test must come first, as it keeps t from indexing past `seen`. With n values,
        // all below n and none twice, each trial number occurs exactly once.
        if (t >= n || seen[t]) {
            return "order is not a permutation of 0 to " + std::to_string(n - 1) + " (position " +
                   std::to_string(p) + " holds " + std::to_string(t) + ")";
        }
        seen[t] = true;
    }
    if (AreaValue(record, area, BlockArray::order, n) != n) {
        return "order lacks its end mark " + std::to_string(n);
    }
    const BlockArray others[] = {BlockArray::response,   BlockArray::onset,
                                 BlockArray::firstRt,    BlockArray::correctedRt,
                                 BlockArray::correctKey, BlockArray::correct};
    // For these six arrays the closing element is 0, unlike the order array, where it is n.
    for (BlockArray array : others) {
        if (AreaValue(record, area, array, n) != 0) {
            return "element " + std::to_string(n) + " of array " +
                   std::to_string(static_cast<uint32_t>(array) + 1) + " is not 0";
        }
    }
    // The expected key follows from the quarter of the list the trial stands
    // in: "D" in the first and third, "K" in the second and fourth.
    const uint32_t quarter = n / 4;
    // From here t is the trial's place in the design's list, not in the order shown. With 40
    // trials a quarter is 10, so trials 0 to 9 expect key 0, 10 to 19 key 1, 20 to 29 key 0 and 30
    // to 39 key 1. n must be at least 4, or the division would be by zero.
    for (uint32_t t = 0; t < n; ++t) {
        const uint32_t key = AreaValue(record, area, BlockArray::correctKey, t);
        if (key != (t / quarter) % 2) {
            return "correctKey of trial " + std::to_string(t) + " is " + std::to_string(key);
        }
        const uint32_t response = AreaValue(record, area, BlockArray::response, t);
        // The score is compared with the key only for answered trials. An unanswered one in the
        // first quarter has response 0, correct 0 and key 0, and would otherwise look wrongly
        // scored.
        const uint32_t correct = AreaValue(record, area, BlockArray::correct, t);
        if (response > 1 || correct > 1) {
            return "trial " + std::to_string(t) + " holds response " + std::to_string(response) +
                   ", correct " + std::to_string(correct);
        }
        // Response and correct are written together with the first reaction time.
        if (AreaValue(record, area, BlockArray::firstRt, t) != 0 &&
            correct != (response == key ? 1u : 0u)) {
            return "trial " + std::to_string(t) + " is scored " + std::to_string(correct) +
                   " against its key";
        }
    }
    return "";
}

// A first reaction time of 0 stands for a trial not answered, so one such trial makes the block
// incomplete.
bool AreaCompleted(const ResultsRecord& record, uint32_t area) {
    for (uint32_t t = 0; t < BlockAreaTrialCount(area); ++t) {
        if (AreaValue(record, area, BlockArray::firstRt, t) == 0) {
            return false;
        }
    }
    return true;
}

bool Terminated(const char* field, size_t size) {
    return std::memchr(field, 0, size) != nullptr;
}

}  // namespace

// Cuts the bytes by whole division: 40000 bytes with 18030-byte records give 2 records, a tail at
// offset 36060 and 3940 bytes in it. The sink runs before this returns, and gets a copy that does
// not point into `data`.
FileReport ReadResultsBytes(const std::string& name, const uint8_t* data, size_t size,
                            const RecordSink& sink) {
    FileReport report;
    report.path = name;
    report.readable = true;
    report.size = size;
    report.records = size / kRecordSize;
    for (uint64_t i = 0; i < report.records; ++i) {
        sink(MakeRecord(i, data + i * kRecordSize));
    }
    report.tailOffset = report.records * kRecordSize;
    report.tailLength = size - report.tailOffset;
    return report;
}

// Reads one record at a time, so memory use does not grow with the file. Records reach the sink
// before the end of the file is known; after a read error the report is not readable, though its
// count tells how many were already handed on.
FileReport ReadResultsFile(const std::string& path, const RecordSink& sink) {
    FileReport report;
    report.path = path;
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        report.error = std::string("cannot open: ") + std::strerror(errno);
        return report;
    }
    std::vector<uint8_t> buffer(kRecordSize);
    for (;;) {
        size_t got = 0;
        // fread may return less than was asked for, so the record is filled until it is whole or
        // nothing more comes.
        while (got < kRecordSize) {
            const size_t n = std::fread(buffer.data() + got, 1, kRecordSize - got, file.get());
            if (n == 0) {
                break;
            }
            got += n;
        }
        if (got == kRecordSize) {
            // The count before its increment is this record's index from 0.
            sink(MakeRecord(report.records, buffer.data()));
            ++report.records;
            report.size += got;
            continue;
        }
        report.size += got;
        // A short record means either the end of the file or a failed read, and ferror tells them
        // apart. Only the end of the file goes on to be reported as a tail.
        if (std::ferror(file.get())) {
            report.error =
                "read failed at offset " + OffsetText(report.size) + ": " + std::strerror(errno);
            return report;
        }
        break;
    }
    report.readable = true;
    report.tailOffset = report.records * kRecordSize;
    report.tailLength = report.size - report.tailOffset;
    return report;
}

// The order of the tests matters: size and tail say something about the file only when it was read
// to its end, and a file with no whole record is told as no results file rather than as torn. The
// empty text means no fault in the file's layout; the contents of its records are CheckRecord's
// part.
std::string FileFault(const FileReport& report) {
    if (!report.readable) {
        std::string fault = report.error;
        if (report.records > 0) {
            fault += " (after " + std::to_string(report.records) + " whole records)";
        }
        return fault;
    }
    if (report.size == 0) {
        return "empty, holds no record";
    }
    if (report.records == 0) {
        return "not a results file: " + std::to_string(report.size) + " bytes, less than one " +
               std::to_string(kRecordSize) + "-byte record";
    }
    if (report.tailLength != 0) {
        return "torn tail at offset " + std::to_string(report.tailOffset) + ", " +
               std::to_string(report.tailLength) + " bytes that are not a whole " +
               std::to_string(kRecordSize) + "-byte record; the " + std::to_string(report.records) +
               " whole records before it are read";
    }
    return "";
}

// Copies the four bytes instead of casting a pointer, as an offset in the packed record need not
// be aligned for a uint32_t. The offset is not checked against the record's size.
uint32_t RecordU32(const ResultsRecord& record, uint32_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof value);
    return value;
}

// i may run up to the area's trial count inclusive, which is the closing element.
uint32_t AreaValue(const ResultsRecord& record, uint32_t area, BlockArray array, uint32_t i) {
    return RecordU32(record, BlockArraySlot(area, array) + 4 * i);
}

// A field filled to its last byte without a NUL is taken whole, never read beyond fieldSize.
std::string RecordText(const char* field, size_t fieldSize) {
    const void* end = std::memchr(field, 0, fieldSize);
    const size_t length =
        end == nullptr ? fieldSize : static_cast<size_t>(static_cast<const char*>(end) - field);
    return std::string(field, length);
}

// Relies on the null pointer that ends the list of trials.
uint32_t DesignTrialCount(const TrialBlockRecord& design) {
    uint32_t n = 0;
    while (design.trials[n] != nullptr) {
        ++n;
    }
    return n;
}

// Gathers every problem it finds rather than stopping at the first. The steps depend on each
// other: the areas are judged before the blocks are counted, and both before the progress and the
// tear are looked for.
RecordCheck CheckRecord(const ResultsRecord& record, const ResultsContent& content,
                        bool operatorRun) {
    RecordCheck check;
    std::vector<std::string>& problems = check.problems;

    const uint32_t condition = record.condition;
    const bool conditionValid = condition >= 1 && condition <= kConditionCount;
    const bool sizeValid = record.osVersion.dwOSVersionInfoSize == kOsVersionSize;
    // A run interrupted while its selector had no choice yet (0) or had been
    // skipped (999) holds no answers, and is no damage.
    check.beforeCondition = !conditionValid && sizeValid && record.endTick == 0 &&
                            (condition == 0 || condition == ANSWER_SKIPPED);
    if (!conditionValid && !check.beforeCondition) {
        problems.push_back("condition " + std::to_string(condition) + " is not 1 to 6");
    }
    if (!sizeValid) {
        problems.push_back("osVersion size member is " +
                           std::to_string(record.osVersion.dwOSVersionInfoSize) + ", not 148");
    }
    // Set here, while only the condition and the version size can have added a problem. Later
    // findings, such as a damaged area, do not make the record unrecognised.
    check.recognised = problems.empty() && conditionValid;

    if (record.reservedA[0] != 0 || record.reservedA[1] != 0) {
        problems.push_back("reservedA is not 0");
    }
    if (record.reservedB != 0) {
        problems.push_back("reservedB is not 0");
    }
    if (!Terminated(record.labNumber, sizeof record.labNumber)) {
        problems.push_back("labNumber has no terminating NUL");
    }
    if (!Terminated(record.age, sizeof record.age)) {
        problems.push_back("age has no terminating NUL");
    }
    if (!Terminated(record.osVersion.szCSDVersion, sizeof record.osVersion.szCSDVersion)) {
        problems.push_back("the CSD version text has no terminating NUL");
    }

    // Stays all false without a valid condition, as designAreaAt is asked only for conditions 1 to
    // 6.
    bool ofCondition[kBlockAreaCount] = {};
    if (conditionValid) {
        for (uint32_t position = 1; position <= kBlockPositions; ++position) {
            ofCondition[content.designAreaAt(condition, position) - 1] = true;
        }
    }
    for (uint32_t area = 1; area <= kBlockAreaCount; ++area) {
        AreaState& state = check.areas[area - 1];
        // Zeros are tested first, because an untouched area would fail the permutation test (two
        // positions holding 0) and be called damaged.
        if (AreaAllZero(record, area)) {
            state = AreaState::notReached;
            continue;
        }
        const std::string fault = WrittenAreaFault(record, area);
        if (!fault.empty()) {
            state = AreaState::damaged;
            problems.push_back(AreaLabel(area, content) + ": " + fault);
            continue;
        }
        // An area outside the condition is a problem but still counts as written, since its
        // contents are sound in themselves; countBlocks leaves it out.
        state = AreaState::written;
        if (conditionValid && !ofCondition[area - 1]) {
            problems.push_back(AreaLabel(area, content) + " is written, but condition " +
                               std::to_string(condition) + " does not run it");
        }
    }
    // Starts again from 0 on each call, so it can be repeated after a tear has changed the states
    // of areas.
    auto countBlocks = [&] {
        check.blocksStarted = 0;
        check.blocksCompleted = 0;
        for (uint32_t area = 1; area <= kBlockAreaCount; ++area) {
            if (ofCondition[area - 1] && check.areas[area - 1] == AreaState::written) {
                ++check.blocksStarted;
                if (AreaCompleted(record, area)) {
                    ++check.blocksCompleted;
                }
            }
        }
    };
    if (conditionValid) {
        countBlocks();
    }

    const ScreenResult* screens[] = {&record.demographyIntroResult, &record.goodbyeResult,
                                     &record.genderResult, &record.handednessResult};
    // Skipped screens are counted whether or not the condition is valid.
    for (const ScreenResult& result : record.titleResults) {
        check.skippedScreens += result.answer == ANSWER_SKIPPED ? 1 : 0;
    }
    for (const ScreenResult& result : record.introResults) {
        check.skippedScreens += result.answer == ANSWER_SKIPPED ? 1 : 0;
    }
    for (const ScreenResult* result : screens) {
        check.skippedScreens += result->answer == ANSWER_SKIPPED ? 1 : 0;
    }
    if (check.recognised) {
        // Gets `check` with the area states and block counts already filled in.
        check.progress = FindRunProgress(record, check, content);
        const std::string torn = FindTornTail(record, check, content);
        // Zeros at the end of a record can come from a tear or from screens never visited. They
        // are taken as not shown only for an operator run whose start facts lie outside the zero
        // tail; otherwise they are reported as torn.
        if (!torn.empty() && operatorRun && !StartFactsInZeroTail(record)) {
            // The operator's Goto left the screens after the last it showed
            // unvisited: their results are zero, as a tear's would be.
            check.notShown = ScreensInZeroTail(record, check, content);
        } else if (!torn.empty()) {
            check.torn = true;
            check.tornFrom = ZeroTailBegin(record);
            problems.push_back(torn);
            // A block of the run whose area the tear reaches holds zeros that
            // say nothing of how far it got.
            for (uint32_t area = 1; area <= kBlockAreaCount; ++area) {
                // Seven arrays of n + 1 four-byte values: 40 trials take 7 * 4 * 41 = 1148 bytes.
                // An area that ends exactly where the tear begins keeps its state, while one that
                // reaches a byte further becomes damaged, even if it was not reached before.
                const uint32_t size = 7 * 4 * (BlockAreaTrialCount(area) + 1);
                if (ofCondition[area - 1] && BlockAreaOffset(area) + size > check.tornFrom) {
                    check.areas[area - 1] = AreaState::damaged;
                }
            }
            // Counted again, as areas just marked damaged no longer belong to the started or
            // completed blocks.
            countBlocks();
        }
    } else if (check.beforeCondition) {
        check.progress.interrupted = true;
    }
    return check;
}

// Prints the stored numbers without checking that they form a date: a zeroed time gives
// "0000-00-00T00:00:00.000". RecordKey uses this text, so a change of format would part records
// from their log rows.
std::string IsoLocalTime(const SystemTime32& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", unsigned{time.wYear},
                  unsigned{time.wMonth}, unsigned{time.wDay}, unsigned{time.wHour},
                  unsigned{time.wMinute}, unsigned{time.wSecond}, unsigned{time.wMilliseconds});
    return text;
}

// Printable ASCII passes through and other bytes become \x and two hex digits, so control bytes
// cannot act on the console. The backslash is escaped too, as \x5C, which keeps a real one apart
// from an escape.
std::string ConsoleText(const std::string& bytes) {
    std::string text;
    // Unsigned, so that a byte such as 0xF8 prints as \xF8 and is not widened from a negative
    // char.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned{c});
            text += escaped;
        }
    }
    return text;
}

}  // namespace results_tool
