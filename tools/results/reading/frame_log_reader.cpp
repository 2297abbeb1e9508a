#include "reading/frame_log_reader.h"

#include <filesystem>

#include "common/output_guard.h"
#include "common/path_names.h"
#include "reading/session_log_reader.h"

namespace results_tool {

namespace {

namespace fs = std::filesystem;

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
    const std::string body = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
    const std::vector<std::vector<std::string>> rows = CsvRows(body);
    if (rows.empty()) {
        return;
    }
    std::map<std::string, size_t> column;
    for (size_t i = 0; i < rows[0].size(); ++i) {
        column.emplace(rows[0][i], i);
    }
    for (const char* key : {"start_tick", "local_time", "lab", "block", "trial"}) {
        if (column.count(key) == 0) {
            fault = "its first line is not the frame log's header (no column \"" +
                    std::string(key) + "\")";
            return;
        }
    }
    for (size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string>& row = rows[r];
        if (row.empty()) {
            continue;
        }
        const auto cell = [&](const std::string& name) {
            const auto found = column.find(name);
            return found != column.end() && found->second < row.size() ? row[found->second]
                                                                       : std::string();
        };
        FrameRow frame;
        frame.log = log;
        frame.lineNumber = r + 1;
        frame.recorded = cell("recorded");
        for (const std::string& name : FrameCellNames()) {
            frame.cells.push_back(cell(name));
        }
        logs.index[IndexKey(RunKey(cell("start_tick"), cell("local_time"), cell("lab")),
                            cell("block"), cell("trial"))] = logs.rows.size();
        logs.rows.push_back(frame);
    }
}

FrameLogs ReadFrameLogs(const std::vector<std::string>& resultsFiles,
                        const std::vector<std::string>& namedLogs, std::ostream& err,
                        bool& failed) {
    FrameLogs logs;
    const auto read = [&](const std::string& path, bool named) {
        for (const std::string& known : logs.files) {
            if (SameFile(known, path)) {
                return;
            }
        }
        std::string text;
        if (!ReadText(path, text)) {
            if (named) {
                err << path << ": cannot be read as a frame log\n";
                failed = true;
            }
            return;
        }
        std::string fault;
        FrameLogs parsed;
        ParseFrameLog(path, text, parsed, fault);
        if (!fault.empty()) {
            err << path << ": " << fault << "; not read\n";
            failed = failed || named;
            return;
        }
        logs.files.push_back(path);
        for (const auto& [key, row] : parsed.index) {
            logs.index[key] = logs.rows.size() + row;
        }
        logs.rows.insert(logs.rows.end(), parsed.rows.begin(), parsed.rows.end());
    };
    for (const std::string& file : resultsFiles) {
        const fs::path beside = PathOfName(file).parent_path() / kFrameLogFileName;
        std::error_code ec;
        if (fs::is_regular_file(beside, ec)) {
            read(NameOfPath(beside), false);
        }
    }
    for (const std::string& log : namedLogs) {
        read(log, true);
    }
    return logs;
}

const FrameRow* FindFrameRow(const FrameLogs* logs, const ResultsRecord& record, uint32_t block,
                             uint32_t trial) {
    if (logs == nullptr) {
        return nullptr;
    }
    const auto found =
        logs->index.find(IndexKey(RecordKey(record), std::to_string(block), std::to_string(trial)));
    return found == logs->index.end() ? nullptr : &logs->rows[found->second];
}

}  // namespace results_tool
