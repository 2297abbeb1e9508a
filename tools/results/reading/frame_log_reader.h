// The frame logs ("results-frames.csv") that the programs write beside the
// results files, one row per trial with the refreshes each step of its
// stream was shown for, read for export and report and joined to the trials
// by the run's key (start tick, local time, lab number), the block position
// and the trial's place in the order shown.
//
// Each command reads the log beside every results file it is given and any
// log named with --frame-log; each file once. A trial without a row is fine:
// the log is newer than many results files, and a write may have failed.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "reading/results_reader.h"

namespace results_tool {

// The log's name, as the programs write it (kFrameLogName in
// src/results/frame_log.h, which brings the Windows headers with it).
inline constexpr char kFrameLogFileName[] = "results-frames.csv";
inline constexpr char kFrameLogOption[] = "--frame-log";

// The cells of a row after its key, block and trial, in the log's order:
// refresh_clock, refresh_hz, frames_exact, then per step of the stream its
// first refresh and its refreshes, then per step the time its event code was
// sent.
const std::vector<std::string>& FrameCellNames();

struct FrameRow {
    std::string log;
    uint64_t lineNumber = 0;         // from 1, the header being line 1
    std::string recorded;            // "block_end" or "recovered"
    std::vector<std::string> cells;  // by FrameCellNames(); empty where the row has none

    const std::string& cell(const std::string& name) const;
    // "1", "0" or "" (not known).
    const std::string& framesExact() const { return cell("frames_exact"); }
};

struct FrameLogs {
    std::vector<std::string> files;  // the logs read
    std::vector<FrameRow> rows;
    // Run key, block and trial to the row that holds: the last one, as a
    // block run again (the operator's Goto) writes its rows again.
    std::map<std::string, size_t> index;
};

// Reads the logs beside the results files and the named ones. A log without
// the key columns is told on err and not read; a named log that cannot be
// read or is not a frame log makes `failed` true.
FrameLogs ReadFrameLogs(const std::vector<std::string>& resultsFiles,
                        const std::vector<std::string>& namedLogs, std::ostream& err, bool& failed);

// The rows of one log's text, by its header's column names.
void ParseFrameLog(const std::string& log, const std::string& text, FrameLogs& logs,
                   std::string& fault);

// The row of a trial of the run: block position 1 to 12, trial position in
// the order shown from 1; nullptr when there is none.
const FrameRow* FindFrameRow(const FrameLogs* logs, const ResultsRecord& record, uint32_t block,
                             uint32_t trial);

}  // namespace results_tool
