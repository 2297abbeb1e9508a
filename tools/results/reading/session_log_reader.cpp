/*
 * Reads session logs into lines of text cells and joins them to result records. ReadSessionLogs
 * passes each log through ParseSessionLog and gathers the lines in one list. PeekSessionLine
 * searches that list by the key made of start tick, local time and lab, and FindSessionLine does
 * the same but also marks the line as matched. Cells stay text until something needs a number, as
 * MissedRefreshes does.
 */
#include "reading/session_log_reader.h"

#include "common/output_guard.h"
#include "reading/log_files.h"

namespace results_tool {

std::vector<SessionLine> ParseSessionLog(const std::string& log, const std::string& text,
                                         std::string& fault) {
    std::vector<SessionLine> lines;
    // The three columns named here are the ones PeekSessionLine builds its key from.
    ForEachLogRow(text, "session log", {"start_tick", "local_time", "lab"}, fault,
                  [&](const LogRow& row) {
                      SessionLine line;
                      line.log = log;
                      line.lineNumber = row.lineNumber;
                      // A row with fewer cells than the header counts as cut short; one with more
                      // does not. A zero byte in one cell is enough to mark the whole line.
                      line.damaged = row.cells.size() < row.headerCells;
                      for (const std::string& each : row.cells) {
                          line.damaged = line.damaged || each.find('\0') != std::string::npos;
                      }
                      line.recorded = row.cell("recorded");
                      line.startTick = row.cell("start_tick");
                      line.localTime = row.cell("local_time");
                      line.lab = row.cell("lab");
                      line.condition = row.cell("condition");
                      line.program = row.cell("program");
                      line.version = row.cell("version");
                      line.stimuliOrigin = row.cell("stimuli_origin");
                      line.stimuliSha256 = row.cell("stimuli_sha256");
                      line.displayWidth = row.cell("display_width");
                      line.displayHeight = row.cell("display_height");
                      line.displayDpi = row.cell("display_dpi");
                      line.refreshHz = row.cell("refresh_hz");
                      line.frameLocked = row.cell("frame_locked");
                      for (size_t b = 0; b < kSessionLogBlocks; ++b) {
                          // Columns are numbered from 1 and the array from 0, so element 0 comes
                          // from missed_refreshes_block_1.
                          line.missedRefreshes[b] =
                              row.cell("missed_refreshes_block_" + std::to_string(b + 1));
                      }
                      line.triggerPort = row.cell("trigger_port");
                      line.triggerBaud = row.cell("trigger_baud");
                      line.triggerCodesSent = row.cell("trigger_codes_sent");
                      line.triggerCodesFailed = row.cell("trigger_codes_failed");
                      line.triggerFirstFailure = row.cell("trigger_first_failure");
                      // Damaged lines are kept as well, so that the caller can report them by
                      // number.
                      lines.push_back(line);
                  });
    return lines;
}

SessionLogs ReadSessionLogs(const std::vector<std::string>& resultsFiles,
                            const std::vector<std::string>& namedLogs, std::ostream& err,
                            bool& failed) {
    SessionLogs logs;
    ReadEachLog(SessionLogsBeside(resultsFiles), namedLogs, "session log", logs.files, err, failed,
                [&](const std::string& path, const std::string& text) {
                    std::string fault;
                    const std::vector<SessionLine> lines = ParseSessionLog(path, text, fault);
                    if (!fault.empty()) {
                        // A log with a fault adds none of its lines, even those parsed before the
                        // fault was noted.
                        return fault;
                    }
                    for (const SessionLine& line : lines) {
                        if (line.damaged) {
                            err << path << ": line " << line.lineNumber
                                << " is damaged (cut short, or zero bytes); left out of the join\n";
                        }
                    }
                    // Damaged lines go in too; it is PeekSessionLine that leaves them out of the
                    // join.
                    logs.lines.insert(logs.lines.end(), lines.begin(), lines.end());
                    return fault;
                });
    return logs;
}

// Returns null when no line fits. The pointer leads into logs.lines, so it is lost once that
// vector grows or is replaced.
const SessionLine* PeekSessionLine(const SessionLogs& logs, const ResultsRecord& record,
                                   bool interrupted) {
    const std::string key = RecordKey(record);
    const char* ownKind = interrupted ? "recovered" : "saved";
    const SessionLine* found = nullptr;
    for (const SessionLine& line : logs.lines) {
        if (line.damaged || RunKey(line.startTick, line.localTime, line.lab) != key) {
            continue;
        }
        // The first line that fits is held until one of the record's own kind turns up, and that
        // one then stays. For a saved record, the lines recovered, saved, saved give the second;
        // if only a recovered line exists, it is used.
        if (found == nullptr || (found->recorded != ownKind && line.recorded == ownKind)) {
            found = &line;
        }
    }
    return found;
}

const SessionLine* FindSessionLine(SessionLogs& logs, const ResultsRecord& record,
                                   bool interrupted) {
    const SessionLine* found = PeekSessionLine(logs, record, interrupted);
    if (found != nullptr) {
        // The search returns a pointer to const, so its distance from the start of the vector is
        // used to reach the same line for writing.
        logs.lines[static_cast<size_t>(found - logs.lines.data())].matched = true;
    }
    return found;
}

// Gives pairs of block number, from 1, and count. Blocks with a count of zero or an unusable cell
// are left out, so an empty result does not tell the two apart.
std::vector<std::pair<size_t, uint64_t>> MissedRefreshes(const SessionLine& line) {
    std::vector<std::pair<size_t, uint64_t>> missed;
    if (line.frameLocked != "1") {
        return missed;
    }
    for (size_t b = 0; b < kSessionLogBlocks; ++b) {
        const std::string& cell = line.missedRefreshes[b];
        // Accepting digits only keeps out signs, blanks and empty cells, so std::stoull finds a
        // number to convert.
        if (!cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos) {
            const uint64_t count =
                cell.size() > 18 ? UINT64_C(999999999999999999) : std::stoull(cell);
            if (count > 0) {
                missed.emplace_back(b + 1, count);
            }
        }
    }
    return missed;
}

}  // namespace results_tool
