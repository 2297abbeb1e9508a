// The CSV export: trials.csv in long form (one row per trial of each of a
// run's twelve blocks) and runs.csv (one row per run). RFC 4180, UTF-8, CR LF
// line ends, a header row of snake_case names. A value the run never produced
// is an empty cell, never a zero that would pass for data.
#pragma once

#include <string>
#include <string_view>

#include "results_reader.h"

namespace results_tool {

// Windows-1252 bytes as UTF-8; the five bytes the code page leaves undefined
// become U+FFFD.
std::string Cp1252ToUtf8(std::string_view bytes);

// A path as given on the command line: kept when it is UTF-8 already (Linux),
// converted from Windows-1252 otherwise (the ANSI code page of the lab PCs).
std::string PathToUtf8(const std::string& path);

// One field, quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view utf8);

std::string TrialsHeader();
std::string RunsHeader();

// The rows of one record, each ending with CR LF. A record that is not
// recognised as a run gives no rows.
std::string TrialRows(const std::string& file, const FileRecord& record, const RecordCheck& check,
                      const ResultsContent& content);
std::string RunRow(const std::string& file, const FileRecord& record, const RecordCheck& check);

}  // namespace results_tool
