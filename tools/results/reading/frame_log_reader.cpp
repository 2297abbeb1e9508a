/*
 * Loads frame logs into rows and an index that joins them to trials of a binary record.
 * ReadFrameLogs works out which log lies beside each results file and lets ReadEachLog open them;
 * each text goes through ParseFrameLog into a FrameLogs of its own and is merged after it parsed
 * without a fault. FindFrameRow then builds the same key from a record and looks it up.
 */
#include "reading/frame_log_reader.h"

#include "common/path_names.h"
#include "reading/log_files.h"

namespace results_tool {

namespace {

// Builds 75 names: 3 general ones, then for the 24 steps a pair each (48), then one send time each
// (24). FrameRow::cells is filled in this order, so the order here decides which cell a name
// finds.
std::vector<std::string> MakeCellNames() {
    std::vector<std::string> names = {"refresh_clock", "refresh_hz", "frames_exact"};
    std::vector<std::string> steps = {"fixation", "blank"};
    for (int k = 1; k <= 10; ++k) {
        steps.push_back("mask_" + std::to_string(k));
        steps.push_back("face_" + std::to_string(k));
    }
    steps.push_back("mask_11");
    steps.push_back("prompt");
    for (const std::string& step : steps) {
        names.push_back(step + "_first_refresh");
        names.push_back(step + "_refreshes");
    }
    for (const std::string& step : steps) {
        names.push_back(step + "_code_sent_us");
    }
    return names;
}

// Both the parser and FindFrameRow must build keys here, as the lookup compares the whole string.
std::string IndexKey(const std::string& runKey, const std::string& block,
                     const std::string& trial) {
    return runKey + '\n' + block + '\n' + trial;
}

}  // namespace

const std::vector<std::string>& FrameCellNames() {
    static const std::vector<std::string> names = MakeCellNames();
    return names;
}

const std::string& FrameRow::cell(const std::string& name) const {
    static const std::string none;
    const std::vector<std::string>& names = FrameCellNames();
    for (size_t k = 0; k < names.size() && k < cells.size(); ++k) {
        if (names[k] == name) {
            return cells[k];
        }
    }
    return none;
}

void ParseFrameLog(const std::string& log, const std::string& text, FrameLogs& logs,
                   std::string& fault) {
    ForEachLogRow(text, "frame log", {"start_tick", "local_time", "lab", "block", "trial"}, fault,
                  [&](const LogRow& row) {
                      FrameRow frame;
                      frame.log = log;
                      frame.lineNumber = row.lineNumber;
                      frame.recorded = row.cell("recorded");
                      for (const std::string& name : FrameCellNames()) {
                          frame.cells.push_back(row.cell(name));
                      }
                      // The row's number is taken before the push, so it is the place the row is
                      // about to get. Assigning through [] lets a later row with the same key
                      // replace the earlier one in the index, while both stay in rows.
                      logs.index[IndexKey(
                          RunKey(row.cell("start_tick"), row.cell("local_time"), row.cell("lab")),
                          row.cell("block"), row.cell("trial"))] = logs.rows.size();
                      logs.rows.push_back(frame);
                  });
}

FrameLogs ReadFrameLogs(const std::vector<std::string>& resultsFiles,
                        const std::vector<std::string>& namedLogs, std::ostream& err,
                        bool& failed) {
    FrameLogs logs;
    std::vector<std::string> beside;
    for (const std::string& file : resultsFiles) {
        // A bare file name has an empty parent path, which leaves the log's plain name, looked up
        // in the current directory.
        beside.push_back(NameOfPath(PathOfName(file).parent_path() / kFrameLogFileName));
    }
    ReadEachLog(beside, namedLogs, "frame log", logs.files, err, failed,
                [&](const std::string& path, const std::string& text) {
                    std::string fault;
                    FrameLogs read;
                    ParseFrameLog(path, text, read, fault);
                    if (!fault.empty()) {
                        return fault;
                    }
                    for (const auto& [key, row] : read.index) {
                        // Row numbers in `read` start at 0, so they are shifted by the rows
                        // already held: with 100 rows held, row 3 becomes 103. This must come
                        // before the insert below, which changes that size.
                        logs.index[key] = logs.rows.size() + row;
                    }
                    logs.rows.insert(logs.rows.end(), read.rows.begin(), read.rows.end());
                    return fault;
                });
    return logs;
}

const FrameRow* FindFrameRow(const FrameLogs* logs, const ResultsRecord& record, uint32_t block,
                             uint32_t trial) {
    if (logs == nullptr) {
        return nullptr;
    }
    const auto found =
        logs->index.find(IndexKey(RecordKey(record), std::to_string(block), std::to_string(trial)));
    // The pointer leads into logs->rows and holds only as long as that vector is not changed.
    return found == logs->index.end() ? nullptr : &logs->rows[found->second];
}

}  // namespace results_tool
