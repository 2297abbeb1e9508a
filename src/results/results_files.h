// The results files: "results.bin" and "results.txt" in the current directory.
//
// Each run appends one whole record to each. A file that cannot be opened or
// written shows the system's reason and lets the experimenter pick another
// folder, until the data lands; a failed write is taken back first, so that
// neither file ever holds part of a run.
#pragma once

#include <cstdint>

#include "platform/windows_api.h"
#include "results/results_record.h"

// The size of the path buffers: the saved directory and the chosen folder.
inline constexpr DWORD kPathBufferSize = 4092;

// Opens the file for writing, creating it if missing and sharing it with no
// one, positioned at its end. `end` receives the length it had. Returns
// INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE openForAppend(const char* name, DWORD& end);

// The two results files, which the final save appends to and the recovery
// of a run cut off in its save completes.
inline constexpr char kResultsBinName[] = "results.bin";
inline constexpr char kResultsTxtName[] = "results.txt";

// Writes the bytes at the open file's position in one call, flushes and
// closes it. On any failure the file is taken back to `end`, its length
// before, and GetLastError tells the failure's reason.
bool WriteWhole(HANDLE file, const char* name, DWORD end, const void* bytes, DWORD count);

// Appends one results record to the named record file ("results.bin", or
// the recovered runs' file), whole or not at all: on failure the file is
// taken back to the length it had and GetLastError tells why. A file torn by
// an earlier power cut (its length not a whole number of records) is first
// padded with zero bytes to the next record boundary, so that this record
// and every later one start where a reader looks for them.
bool AppendRecord(const char* name, const void* record);

// Appends the results.txt block of the record to the named text file, whole
// or not at all, as AppendRecord does. A file that does not end with a line
// break (cut short by hand or by a power cut) gets one first, so that the
// block starts on a line of its own.
bool AppendRunText(const char* name, const ResultsRecord& record);

// What a record file holds of a run, read whole record by whole record
// (a torn tail is not read).
enum class RecordSearch {
    found,       // a whole record of the run: `found` holds it
    notFound,    // read to its end (or missing): no record of the run
    unreadable,  // could not be opened or read
};
// A record of the file is the wanted run in the same state or a later one:
// its start (start tick, local time, start-up facts) equal, every other byte
// the wanted record holds held alike, more bytes where later screens ended,
// and the same end tick, or any when the wanted record has none yet (0): the
// same run, stamped by its final save. So a checkpoint that another program
// kept from being replaced by the run's later ones is found in the saved run.
RecordSearch FindRunRecord(const char* name, const ResultsRecord& wanted, ResultsRecord& found);

// Whether the named file holds these bytes (at most kRunBlockMaxBytes): found,
// notFound (also when it is missing), or unreadable when it cannot be opened
// or read to its end.
RecordSearch FindBytes(const char* name, const char* bytes, uint32_t length);

// Whether the named text file holds the record's results.txt block whole.
RecordSearch FindRunText(const char* name, const ResultsRecord& record);

// Each writes its file with folder recovery and closes it.
void writeResultsBin();
void writeResultsTxt();

// Shows the system's text for GetLastError in a stop box.
void showLastError();
// Shows the shell's folder chooser; the chosen folder's full path lands in
// the path buffer, which stays empty on Cancel.
void chooseFolder();
// Returns once the current directory is a folder the experimenter chose.
void askForResultsFolder();

// The folder chooser's path buffer.
extern char ChosenFolder[kPathBufferSize];
