// The CSV export: trials.csv in long form (one row per trial of each of a
// run's twelve blocks) and runs.csv (one row per run), with the columns of
// export_columns.h. RFC 4180, UTF-8, CR LF line ends, a header row of
// snake_case names. A value the run never produced is an empty cell, never a
// zero that would pass for data.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv_cells.h"
#include "common/text_utf8.h"
#include "export/export_columns.h"
#include "reading/results_reader.h"
#include "reading/run_copies.h"

namespace results_tool {

// The header row of a CSV file and one of its rows, from its columns.
template <class Row>
std::string CsvHeader(const std::vector<Column<Row>>& columns) {
    std::string line;
    for (size_t k = 0; k < columns.size(); ++k) {
        if (k > 0) {
            line += ',';
        }
        line += CsvField(columns[k].info.name);
    }
    return line + "\r\n";
}

template <class Row>
std::string CsvLine(const std::vector<Column<Row>>& columns, const Row& row) {
    std::string line;
    for (size_t k = 0; k < columns.size(); ++k) {
        if (k > 0) {
            line += ',';
        }
        line += CsvField(columns[k].cell(row));
    }
    return line + "\r\n";
}

// The "copy" cell of a record: "counted", or "copy of X, set aside: why".
std::string CopyCell(const CopyVerdict& verdict);

// The column "copy" that export --all-copies adds at the end of both files.
// Its cell is the verdict on the record whose rows are being written: the one
// `current` points to then.
template <class Row>
Column<Row> CopyColumn(const CopyVerdict* const& current) {
    return {CopyColumnInfo(), [&current](const Row&) { return CopyCell(*current); }};
}

// Every trial of a run's twelve blocks in file order: the blocks by position,
// a drawn block's trials in the order shown, any other's by index. A record
// that is not recognised as a run has none.
// A drawn block's trials carry their frame log rows, where the logs have them.
void ForEachTrial(const std::string& file, const FileRecord& record, const RecordCheck& check,
                  const ResultsContent& content, const std::function<void(const TrialRow&)>& each,
                  const FrameLogs* frames = nullptr);

// The rows of one record, each ending with CR LF. A record that is not
// recognised as a run gives no rows.
std::string TrialRows(const std::vector<Column<TrialRow>>& columns, const std::string& file,
                      const FileRecord& record, const RecordCheck& check,
                      const ResultsContent& content, const FrameLogs* frames = nullptr);
std::string RunRowLine(const std::vector<Column<RunRow>>& columns, const std::string& file,
                       const FileRecord& record, const RecordCheck& check);

}  // namespace results_tool
