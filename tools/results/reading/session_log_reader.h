// The session logs ("results-sessions.csv") that the programs write beside
// the results files, read for check, export and report and joined to the
// runs by their key: the start tick, the local time and the lab number, as
// the record stores them.
//
// Each command reads the log beside every results file it is given (in the
// same folder) and any log named with --session-log; each file once. A run
// without a line is fine: the log is newer than many results files, and its
// write may have failed.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "reading/results_reader.h"

namespace results_tool {

// The log's name, as the programs write it (kSessionLogName in
// src/results/session_log.h, which brings the Windows headers with it).
inline constexpr char kSessionLogFileName[] = "results-sessions.csv";
inline constexpr size_t kSessionLogBlocks = 12;

// One line of a log, its cells as text (UTF-8); a cell the line lacks, as a
// line torn by a power cut does, is empty.
struct SessionLine {
    std::string log;       // the file it came from
    uint64_t lineNumber;   // from 1, the header being line 1
    std::string recorded;  // "saved", "recovered" or "completed"
    std::string startTick, localTime, lab, condition;
    std::string program, version, stimuliOrigin, stimuliSha256;
    std::string displayWidth, displayHeight, displayDpi, refreshHz, frameLocked;
    std::array<std::string, kSessionLogBlocks> missedRefreshes;
    // The event codes' port (--trigger-port), empty for a run without one.
    std::string triggerPort, triggerBaud, triggerCodesSent, triggerCodesFailed;
    std::string triggerFirstFailure;
    // Fewer cells than the header, or zero bytes: a line a power cut tore
    // (the program closes it before the next) or a disk filled with zeros.
    // Its cells cannot be trusted, and it is joined to no run.
    bool damaged = false;
    bool matched = false;  // joined to a run of the files given
};

struct SessionLogs {
    std::vector<std::string> files;  // the logs read
    std::vector<SessionLine> lines;
};

// The option that names a log explicitly.
inline constexpr char kSessionLogOption[] = "--session-log";

// Reads the logs beside the results files and the named ones. A log without
// the header's key columns is told on err and not read; a named log that
// cannot be read or is not a log makes `failed` true. A log found beside a
// file never fails the command. Each damaged line is named on err.
SessionLogs ReadSessionLogs(const std::vector<std::string>& resultsFiles,
                            const std::vector<std::string>& namedLogs, std::ostream& err,
                            bool& failed);

// The lines of one log's text, by its header's column names.
std::vector<SessionLine> ParseSessionLog(const std::string& log, const std::string& text,
                                         std::string& fault);

// The run's line, marked as matched; nullptr when it has none. A damaged
// line is never the run's. With several
// lines of one key (a run saved and also recovered), the one of the run's
// own kind comes first: "recovered" for an interrupted run, "saved" else.
const SessionLine* FindSessionLine(SessionLogs& logs, const ResultsRecord& record,
                                   bool interrupted);
// The same line, left unmarked.
const SessionLine* PeekSessionLine(const SessionLogs& logs, const ResultsRecord& record,
                                   bool interrupted);

// The missed refreshes of a frame-locked run's line, per block (1 to 12),
// only the blocks that missed any; empty for every other line.
std::vector<std::pair<size_t, uint64_t>> MissedRefreshes(const SessionLine& line);

}  // namespace results_tool
