// Reading and checking results.bin: a plain sequence of 18030-byte records,
// no header and no count, so a file is judged record by record and a torn
// tail is reported without giving up the whole records before it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "results/results_record.h"
#include "trials/trial_block.h"

namespace results_tool {

// The program's own content tables the reader interprets a record with. The
// tool passes the operator build's tables (their designs carry names).
struct ResultsContent {
    const TrialBlockRecord* designs;  // design a (1 to 26) at a - 1
    uint32_t (*designAreaAt)(uint32_t condition, uint32_t blockPosition);
    const ScreenEntry* const* scripts;  // the condition table: condition c's script at c
};

inline constexpr uint32_t kRecordSize = sizeof(ResultsRecord);
inline constexpr uint32_t kBlockPositions = 12;

// One whole record of a file; run counts from 1 in file order.
struct FileRecord {
    uint32_t run;
    uint64_t offset;
    ResultsRecord record;
};

// What reading one file found, apart from the records themselves.
struct FileReport {
    std::string path;
    bool readable = false;    // opened and read to its end
    std::string error;        // why it was not, with the offset of a failed read
    uint64_t size = 0;        // bytes read
    uint64_t records = 0;     // whole records
    uint64_t tailOffset = 0;  // start of the bytes after the last whole record
    uint64_t tailLength = 0;  // 0 when the file ends on a record boundary
};

// What is wrong with a file as a whole, in a line without the path: unreadable,
// empty, too short for a record, or a torn tail. Empty when nothing is.
std::string FileFault(const FileReport& report);

using RecordSink = std::function<void(const FileRecord&)>;

// Reads a file record by record, handing each whole one to sink as soon as it
// is complete, so that a large file is never held in memory.
FileReport ReadResultsFile(const std::string& path, const RecordSink& sink);

// The same over bytes already in memory.
FileReport ReadResultsBytes(const std::string& name, const uint8_t* data, size_t size,
                            const RecordSink& sink);

// A u32 of a record at a byte offset.
uint32_t RecordU32(const ResultsRecord& record, uint32_t offset);
// Element i of one array of block area a (1 to 26).
uint32_t AreaValue(const ResultsRecord& record, uint32_t area, BlockArray array, uint32_t i);

// A text field up to its NUL, or all of it when the NUL is missing.
std::string RecordText(const char* field, size_t fieldSize);

enum class AreaState {
    notReached,  // all seven arrays zero
    written,     // a trial order was drawn: the block started
    damaged,     // neither; its contents are not to be trusted
};

// How far a run got along its condition's script. A run that ended normally
// was stamped with its end tick by the final save; a record recovered from the
// checkpoint of an interrupted run never was, so its endTick is 0.
struct RunProgress {
    bool interrupted = false;
    uint32_t lastScreen = 0;   // 1 on: the furthest screen of the script the record shows
    uint32_t screenCount = 0;  // the screens of the script (saving and closing show none)
    std::string lastScreenName;
};

struct RecordCheck {
    // condition 1 to 6 and the osVersion size 148: the marks every record the
    // program saves carries. Without them the bytes are not read as a run.
    bool recognised = false;
    // An interrupted run whose condition was not chosen yet: it holds no
    // answers, and is neither a run to export nor damage.
    bool beforeCondition = false;
    AreaState areas[kBlockAreaCount] = {};  // area a at a - 1
    uint32_t blocksStarted = 0;             // of the condition's twelve
    uint32_t blocksCompleted = 0;           // every trial answered
    uint32_t skippedScreens = 0;            // screen answers 999
    // Zero from some offset to its end where the run had results: a write
    // cut short, whatever the file's length says.
    bool torn = false;
    uint32_t tornFrom = kRecordSize;  // where the zeros of a torn record begin
    // A run of the operator build whose last screens the operator skipped
    // with the menu's Goto: their results lie in the zeros that end the
    // record, which are then no tear. Empty for any other run.
    std::string notShown;
    std::vector<std::string> problems;  // empty: the record is sound
    RunProgress progress;               // of a recognised record, or one before its condition
};

// With `operatorRun` (the run's session-log line names the operator build,
// whose Goto skips screens), zeros that end the record where screens the run
// had passed keep their results are screens not shown, not a tear; zeros
// over the start-up facts are a tear in any run.
RecordCheck CheckRecord(const ResultsRecord& record, const ResultsContent& content,
                        bool operatorRun = false);

// Where the zeros that end a record begin: its size when its last byte is not
// zero.
uint32_t ZeroTailBegin(const ResultsRecord& record);

// Whether a field at offset, size bytes long, was lost to a torn write: its
// value is not known, whatever it reads. The zeros of a tear begin where the
// last byte that is not zero ends, which may be inside a field whose high
// bytes are zero (1 is 01 00 00 00), so a field is lost when its last word
// lies in the zeros; one whose last word holds a byte before them was written.
inline bool LostToTear(const RecordCheck& check, uint32_t offset, uint32_t size = 4) {
    const uint32_t lastWord = size > 4 ? offset + size - 4 : offset;
    return check.torn && lastWord >= check.tornFrom;
}

// The progress of a recognised record, from its slots and its block areas as
// the check found them.
RunProgress FindRunProgress(const ResultsRecord& record, const RecordCheck& check,
                            const ResultsContent& content);

// Why a recognised record is torn: the zeros that end it cover the start-up
// facts every run records (the Windows version, the processors), or the time
// of a form screen or the area of a trial block that the run had passed (a
// saved run passed every screen of its script; an interrupted one every
// screen before the last it shows reached). Empty when it is not.
std::string FindTornTail(const ResultsRecord& record, const RecordCheck& check,
                         const ResultsContent& content);

// Whether the zeros that end the record cover the start-up facts: a tear
// whatever build wrote the record.
bool StartFactsInZeroTail(const ResultsRecord& record);

// The screens the run had passed whose results lie in the zeros that end the
// record, as "N screens from screen S (name)"; empty when there are none.
std::string ScreensInZeroTail(const ResultsRecord& record, const RecordCheck& check,
                              const ResultsContent& content);

// The trials of a design's list (the list ends with a null entry).
uint32_t DesignTrialCount(const TrialBlockRecord& design);

// "2005-03-17T14:03:09.045" from the record's local time.
std::string IsoLocalTime(const SystemTime32& time);

// Printable ASCII as it is, any other byte as \xNN: safe on any console.
std::string ConsoleText(const std::string& bytes);

}  // namespace results_tool
