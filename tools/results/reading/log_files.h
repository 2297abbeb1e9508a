// What the readers of the session logs and the frame logs share: a log's
// rows by its header's column names, the run's key that joins a row to its
// run, and the reading of each log once, those beside the results files and
// those named on the command line.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "reading/results_reader.h"

namespace results_tool {

// The rows of an RFC 4180 text: quoted cells may hold commas, quotes
// (doubled) and line ends; lines end with CR LF or LF.
std::vector<std::vector<std::string>> CsvRows(const std::string& text);

// A run's key from a log's cells, and from its record, equal for one run.
std::string RunKey(const std::string& tick, const std::string& time, const std::string& lab);
std::string RecordKey(const ResultsRecord& record);

// The file's bytes; false when it cannot be read.
bool ReadText(const std::string& path, std::string& text);

// One row of a log after its header, its cells found by the header's names.
struct LogRow {
    uint64_t lineNumber;  // from 1, the header being line 1
    const std::vector<std::string>& cells;
    size_t headerCells;
    const std::map<std::string, size_t>& columns;

    // The cell of a column; empty where the log has no such column or the
    // row stops short of it.
    std::string cell(const std::string& name) const;
};

// Calls `each` for every row after the header of a log's text (a byte-order
// mark before it, as a spreadsheet may add when it saves the file, is left
// out); empty rows are passed over. A header without one of `keys` is the
// fault, naming the log's kind ("session log") and the column, and no row is
// read.
void ForEachLogRow(const std::string& text, const std::string& kind,
                   std::initializer_list<const char*> keys, std::string& fault,
                   const std::function<void(const LogRow&)>& each);

// Reads each log once, however it is named: first those beside the results
// files that exist, then the named ones. `takeIn` takes in one log's text, or
// says what is wrong with it and keeps none of it; the log is then told on
// err and not read. A named log that cannot be read or is not a log of its
// kind makes `failed` true; a log found beside a file never fails the
// command. The logs taken in are added to filesRead.
void ReadEachLog(
    const std::vector<std::string>& besideFiles, const std::vector<std::string>& namedLogs,
    const std::string& kind, std::vector<std::string>& filesRead, std::ostream& err, bool& failed,
    const std::function<std::string(const std::string& path, const std::string& text)>& takeIn);

}  // namespace results_tool
