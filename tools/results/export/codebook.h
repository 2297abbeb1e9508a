// The codebook of the export: every column of every CSV file it writes, with
// its description, unit, levels and the cases in which its cell is empty, all
// from the column tables of export_columns.h. Written as codebook.json beside
// the CSV files; docs/codebook.md's table is its Markdown form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/export_columns.h"

namespace results_tool {

// One CSV file of the export and its columns.
struct CodebookFile {
    std::string file;    // the file's usual name
    std::string option;  // the export option that writes it
    std::string rows;    // what one row is
    std::vector<ColumnInfo> columns;
};

// With copyColumn (export --all-copies), each file ends with the column "copy".
std::vector<CodebookFile> ExportCodebook(const ResultsContent& content, bool copyColumn = false);

// The report's study table (report --study), in the same form.
CodebookFile StudyCodebook();

// Every file the tool writes: the export's, then the report's study table.
std::vector<CodebookFile> ToolCodebook(const ResultsContent& content);

// The codebook as JSON (UTF-8), naming the tool and its version; the event
// codes follow the files.
std::string CodebookJson(const std::vector<CodebookFile>& files, const std::string& generatedBy);

// The codebook as Markdown tables, one per file, then the event codes.
std::string CodebookMarkdown(const std::vector<CodebookFile>& files);

// The programs' event codes on a trigger port (--trigger-port): the byte
// written at each event. Codes 101 to 112 are the block codes, one per block.
struct EventCode {
    unsigned code;
    std::string event;
};
std::vector<EventCode> EventCodes();

// A JSON string literal of UTF-8 text, quotes included.
std::string JsonString(std::string_view utf8);

}  // namespace results_tool
