// What check says of a record and of a file, in words export uses too for
// the same records.
#pragma once

#include <ostream>
#include <string>

#include "reading/results_reader.h"

namespace results_tool {

// A run before its condition was chosen: the record is sound, but holds nothing.
inline constexpr char kBeforeCondition[] =
    "interrupted before a condition was chosen, holds no answers";

// "run 2 at offset 18030": a record by its place in its file.
std::string RunLabel(const FileRecord& record);

// The check line of a record after its label: the run's condition, lab, time,
// participant, blocks, skipped screens and how far an interrupted run got.
std::string CheckLine(const FileRecord& fileRecord, const RecordCheck& check);

// Tells a file-level fault on err and sets `damaged`; the whole records before
// it are kept.
void ReportFileFault(const FileReport& report, std::ostream& err, bool& damaged);

}  // namespace results_tool
