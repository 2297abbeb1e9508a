/*
 * Splits CSV logs into rows whose cells are found by column name, and works through a list of such
 * logs. ReadEachLog loads a file with ReadText and hands the text to the caller's takeIn, which
 * can pass it to ForEachLogRow; that splits it with CsvRows, checks the header and calls back per
 * row. RunKey and RecordKey spell a run alike from a log's cells and from a binary record.
 */
#include "reading/log_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/output_guard.h"
#include "common/path_names.h"
#include "common/text_utf8.h"

namespace results_tool {

// Walks the text once, with `quoted` telling whether commas and line ends are data. The line a,"b
// ""c"", d" gives two cells: a and b "c", d.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row(1);
    bool quoted = false;
    // Tells a line that held something, if only a comma or an empty quoted cell, from an empty
    // one.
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
            // An empty line still adds a row, without cells, so that the numbers of the rows after
            // it keep counting it.
            rows.push_back(any || !row.back().empty() ? row : std::vector<std::string>{});
            row.assign(1, "");
            any = false;
        } else {
            row.back() += c;
            any = true;
        }
    }
    // The last line may lack its line end; a text that does end with one gets no extra row.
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

std::string LogRow::cell(const std::string& name) const {
    const auto found = columns.find(name);
    return found != columns.end() && found->second < cells.size() ? cells[found->second]
                                                                  : std::string();
}

void ForEachLogRow(const std::string& text, const std::string& kind,
                   std::initializer_list<const char*> keys, std::string& fault,
                   const std::function<void(const LogRow&)>& each) {
    const std::string body = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
    const std::vector<std::vector<std::string>> rows = CsvRows(body);
    if (rows.empty()) {
        return;
    }
    std::map<std::string, size_t> columns;
    for (size_t i = 0; i < rows[0].size(); ++i) {
        // emplace keeps the first of two columns with the same name.
        columns.emplace(rows[0][i], i);
    }
    for (const char* key : keys) {
        if (columns.count(key) == 0) {
            fault = "its first line is not the " + kind + "'s header (no column \"" +
                    std::string(key) + "\")";
            return;
        }
    }
    for (size_t r = 1; r < rows.size(); ++r) {
        if (!rows[r].empty()) {
            // The LogRow refers to `rows` and `columns` of this call, so `each` must copy what it
            // wants to keep.
            each(LogRow{r + 1, rows[r], rows[0].size(), columns});
        }
    }
}

void ReadEachLog(
    const std::vector<std::string>& besideFiles, const std::vector<std::string>& namedLogs,
    const std::string& kind, std::vector<std::string>& filesRead, std::ostream& err, bool& failed,
    const std::function<std::string(const std::string& path, const std::string& text)>& takeIn) {
    // A missing or faulty log that was not named leaves `failed` as it is.
    const auto read = [&](const std::string& path, bool named) {
        for (const std::string& known : filesRead) {
            if (SameFile(known, path)) {
                return;
            }
        }
        std::string text;
        if (!ReadText(path, text)) {
            if (named) {
                err << path << ": cannot be read as a " << kind << "\n";
                failed = true;
            }
            return;
        }
        const std::string fault = takeIn(path, text);
        if (!fault.empty()) {
            err << path << ": " << fault << "; not read\n";
            failed = failed || named;
            return;
        }
        // Added only once taken in: a faulty log found beside a file and also named is tried
        // again, and then makes `failed` true.
        filesRead.push_back(path);
    };
    for (const std::string& beside : besideFiles) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(PathOfName(beside), ec)) {
            read(beside, false);
        }
    }
    for (const std::string& log : namedLogs) {
        read(log, true);
    }
}

}  // namespace results_tool
