#include "reading/session_log_reader.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/output_guard.h"
#include "common/path_names.h"
#include "export/csv_export.h"

namespace results_tool {

namespace fs = std::filesystem;

// The rows of an RFC 4180 text: quoted cells may hold commas, quotes
// (doubled) and line ends; lines end with CR LF or LF.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row(1);
    bool quoted = false;
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                row.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                row.back() += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.emplace_back();
            any = true;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r') {
                ++i;
            }
            rows.push_back(any || !row.back().empty() ? row : std::vector<std::string>{});
            row.assign(1, "");
            any = false;
        } else {
            row.back() += c;
            any = true;
        }
    }
    if (any || !row.back().empty()) {
        rows.push_back(row);
    }
    return rows;
}

std::string RunKey(const std::string& tick, const std::string& time, const std::string& lab) {
    return tick + '\n' + time + '\n' + lab;
}

std::string RecordKey(const ResultsRecord& record) {
    return RunKey(std::to_string(record.startTick), IsoLocalTime(record.localTime),
                  Cp1252ToUtf8(RecordText(record.labNumber, sizeof record.labNumber)));
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

std::vector<SessionLine> ParseSessionLog(const std::string& log, const std::string& text,
                                         std::string& fault) {
    std::vector<SessionLine> lines;
    // A byte-order mark, as a spreadsheet may add when it saves the file.
    const std::string body = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
    const std::vector<std::vector<std::string>> rows = CsvRows(body);
    if (rows.empty()) {
        return lines;
    }
    std::map<std::string, size_t> column;
    for (size_t i = 0; i < rows[0].size(); ++i) {
        column.emplace(rows[0][i], i);
    }
    for (const char* key : {"start_tick", "local_time", "lab"}) {
        if (column.count(key) == 0) {
            fault = "its first line is not the session log's header (no column \"" +
                    std::string(key) + "\")";
            return lines;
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
        SessionLine line;
        line.log = log;
        line.lineNumber = r + 1;
        line.damaged = row.size() < rows[0].size();
        for (const std::string& each : row) {
            line.damaged = line.damaged || each.find('\0') != std::string::npos;
        }
        line.recorded = cell("recorded");
        line.startTick = cell("start_tick");
        line.localTime = cell("local_time");
        line.lab = cell("lab");
        line.condition = cell("condition");
        line.program = cell("program");
        line.version = cell("version");
        line.stimuliOrigin = cell("stimuli_origin");
        line.stimuliSha256 = cell("stimuli_sha256");
        line.displayWidth = cell("display_width");
        line.displayHeight = cell("display_height");
        line.displayDpi = cell("display_dpi");
        line.refreshHz = cell("refresh_hz");
        line.frameLocked = cell("frame_locked");
        for (size_t b = 0; b < kSessionLogBlocks; ++b) {
            line.missedRefreshes[b] = cell("missed_refreshes_block_" + std::to_string(b + 1));
        }
        line.triggerPort = cell("trigger_port");
        line.triggerBaud = cell("trigger_baud");
        line.triggerCodesSent = cell("trigger_codes_sent");
        line.triggerCodesFailed = cell("trigger_codes_failed");
        line.triggerFirstFailure = cell("trigger_first_failure");
        lines.push_back(line);
    }
    return lines;
}

SessionLogs ReadSessionLogs(const std::vector<std::string>& resultsFiles,
                            const std::vector<std::string>& namedLogs, std::ostream& err,
                            bool& failed) {
    SessionLogs logs;
    const auto read = [&](const std::string& path, bool named) {
        for (const std::string& known : logs.files) {
            if (SameFile(known, path)) {
                return;
            }
        }
        std::string text;
        if (!ReadText(path, text)) {
            if (named) {
                err << path << ": cannot be read as a session log\n";
                failed = true;
            }
            return;
        }
        std::string fault;
        std::vector<SessionLine> lines = ParseSessionLog(path, text, fault);
        if (!fault.empty()) {
            err << path << ": " << fault << "; not read\n";
            failed = failed || named;
            return;
        }
        for (const SessionLine& line : lines) {
            if (line.damaged) {
                err << path << ": line " << line.lineNumber
                    << " is damaged (cut short, or zero bytes); left out of the join\n";
            }
        }
        logs.files.push_back(path);
        logs.lines.insert(logs.lines.end(), lines.begin(), lines.end());
    };
    for (const std::string& beside : SessionLogsBeside(resultsFiles)) {
        std::error_code ec;
        if (fs::is_regular_file(PathOfName(beside), ec)) {
            read(beside, false);
        }
    }
    for (const std::string& log : namedLogs) {
        read(log, true);
    }
    return logs;
}

const SessionLine* PeekSessionLine(const SessionLogs& logs, const ResultsRecord& record,
                                   bool interrupted) {
    const std::string key = RecordKey(record);
    const char* ownKind = interrupted ? "recovered" : "saved";
    const SessionLine* found = nullptr;
    for (const SessionLine& line : logs.lines) {
        if (line.damaged || RunKey(line.startTick, line.localTime, line.lab) != key) {
            continue;
        }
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
        logs.lines[static_cast<size_t>(found - logs.lines.data())].matched = true;
    }
    return found;
}

std::vector<std::pair<size_t, uint64_t>> MissedRefreshes(const SessionLine& line) {
    std::vector<std::pair<size_t, uint64_t>> missed;
    if (line.frameLocked != "1") {
        return missed;
    }
    for (size_t b = 0; b < kSessionLogBlocks; ++b) {
        const std::string& cell = line.missedRefreshes[b];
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
