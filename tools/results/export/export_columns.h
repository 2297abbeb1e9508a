// The columns of the export's CSV files, each with what a reader of the data
// needs to know of it: the tables below are the one place where a column is
// named, described and filled. The CSV writer takes its headers and cells from
// them, the codebook (codebook.json, docs/codebook.md's table) its descriptions, and
// the shared dataset its tab-separated files and their JSON sidecars, so none
// of these can disagree with another.
//
// A new column goes into TrialColumns(), RunColumns() or ProvenanceColumns()
// in export_columns.cpp, with its description, unit, levels and the cases in
// which its cell is empty; nothing else needs to change. A new CSV file gets a
// table of its own here and its entry in ExportCodebook() (codebook.cpp).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "reading/frame_log_reader.h"
#include "reading/results_reader.h"
#include "reading/session_log_reader.h"

namespace results_tool {

// One value of a coded column: the value as written, its Norwegian text (what
// the screen showed for it, where one did; empty when there is none) and its
// meaning in English. The texts are UTF-8, as this file's source is.
struct Level {
    std::string value;
    std::string norwegian;  // UTF-8
    std::string english;
};

// What the codebook says of one column.
struct ColumnInfo {
    std::string name;
    std::string description;
    std::string unit;           // empty for a column without a unit
    std::vector<Level> levels;  // empty for a column that is not coded
    std::string missing;        // when the cell is empty; empty when it never is
};

// One column: its description and how a row fills its cell. An empty cell is
// a value the run never produced.
template <class Row>
struct Column {
    ColumnInfo info;
    std::function<std::string(const Row&)> cell;
};

// What the cells of one trials.csv row are taken from.
struct TrialRow {
    std::string file;  // the results file as given, in UTF-8
    const FileRecord& fileRecord;
    const RecordCheck& check;
    const ResultsContent& content;
    uint32_t position;  // block position, 1 to 12
    uint32_t area;      // the design's area, 1 to 26
    const TrialBlockRecord& design;
    AreaState state;
    uint32_t trialPosition;            // place in the order shown, from 0
    uint32_t trial;                    // the trial's index in the design's list
    const FrameRow* frames = nullptr;  // its row in the frame log, if any

    bool written() const { return state == AreaState::written; }
    uint32_t value(BlockArray array) const;
};

// What the cells of one runs.csv row are taken from.
struct RunRow {
    std::string file;
    const FileRecord& fileRecord;
    const RecordCheck& check;
};

// What the cells of one provenance.csv row are taken from: the run and its
// line of the session log, null when it has none.
struct ProvenanceRow {
    std::string file;
    const FileRecord& fileRecord;
    const SessionLine* line;
};

// The columns in the order the CSV files have them. The content gives the
// levels that depend on it (what each condition runs).
std::vector<Column<TrialRow>> TrialColumns(const ResultsContent& content);
// The frame log's columns, the last of trials.csv.
std::vector<Column<TrialRow>> FrameColumns();
std::vector<Column<RunRow>> RunColumns(const ResultsContent& content);
std::vector<Column<ProvenanceRow>> ProvenanceColumns();

// The column "copy" that export --all-copies adds at the end of both files.
ColumnInfo CopyColumnInfo();

template <class Row>
std::vector<ColumnInfo> InfosOf(const std::vector<Column<Row>>& columns) {
    std::vector<ColumnInfo> infos;
    for (const Column<Row>& column : columns) {
        infos.push_back(column.info);
    }
    return infos;
}

// Windows-1252 text of a record's field as UTF-8.
std::string RecordTextUtf8(const char* field, size_t size);

}  // namespace results_tool
