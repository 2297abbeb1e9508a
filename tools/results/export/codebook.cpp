/*
 * Describes the exported tables, their columns and the trigger port's event codes, as JSON or as
 * Markdown. ExportCodebook gathers the columns of the run tables and ToolCodebook adds the study
 * table; a list from either can go to CodebookJson or CodebookMarkdown, which append the codes
 * from EventCodes themselves. Both build their output by joining strings, so descriptions and
 * other free text have to pass through JsonString or MarkdownCell on the way. Nothing is kept
 * between calls.
 */
#include "export/codebook.h"

#include <cstdio>

#include "report/report_study_table.h"
#include "shell/trigger_port.h"

namespace results_tool {

namespace {

const char kEmptyCell[] = "an empty cell";

// The closing bracket stands at indent and the levels two spaces deeper. An empty Norwegian text
// becomes null, so that a reader of the JSON can tell "none" from a text.
std::string LevelsJson(const std::vector<Level>& levels, const std::string& indent) {
    if (levels.empty()) {
        return "[]";
    }
    std::string json = "[";
    for (size_t k = 0; k < levels.size(); ++k) {
        const Level& level = levels[k];
        json +=
            (k == 0 ? "\n" : ",\n") + indent + "  {\"value\": " + JsonString(level.value) +
            ", \"norwegian\": " + (level.norwegian.empty() ? "null" : JsonString(level.norwegian)) +
            ", \"english\": " + JsonString(level.english) + "}";
    }
    return json + "\n" + indent + "]";
}

// Returns the object without a comma or line break after it; CodebookJson adds those. An empty
// unit or missing becomes null, and a null in missing says that the cell is never empty.
std::string ColumnJson(const ColumnInfo& column) {
    const std::string indent = "        ";
    return indent + "{\n" + indent + "  \"name\": " + JsonString(column.name) + ",\n" + indent +
           "  \"description\": " + JsonString(column.description) + ",\n" + indent +
           "  \"unit\": " + (column.unit.empty() ? "null" : JsonString(column.unit)) + ",\n" +
           indent + "  \"levels\": " + LevelsJson(column.levels, indent + "  ") + ",\n" + indent +
           "  \"missing\": " + (column.missing.empty() ? "null" : JsonString(column.missing)) +
           "\n" + indent + "}";
}

// A table cell of Markdown: a bar would end the cell, a line break the row.
std::string MarkdownCell(const std::string& text) {
    // For example, "a|b" becomes "a\|b", and a CR LF pair becomes two spaces.
    std::string cell;
    for (char c : text) {
        if (c == '|') {
            cell += "\\|";
        } else if (c == '\n' || c == '\r') {
            cell += ' ';
        } else {
            cell += c;
        }
    }
    return cell;
}

// A level 1 with the texts "glad" and "happy" gives the value in backticks, then happy ("glad");
// further levels follow after "; ". Bars stay as they are, because CodebookMarkdown passes the
// whole text through MarkdownCell, and escaping here too would double the backslash.
std::string LevelsMarkdown(const std::vector<Level>& levels) {
    std::string text;
    for (const Level& level : levels) {
        text += (text.empty() ? "" : "; ") + std::string("`") + level.value + "` " + level.english;
        if (!level.norwegian.empty()) {
            text += " (\"" + level.norwegian + "\")";
        }
    }
    return text;
}

}  // namespace

std::string JsonString(std::string_view utf8) {
    std::string json = "\"";
    for (char c : utf8) {
        // Where char is signed, the bytes of a letter such as "å" (C3 A5) are negative and would
        // pass the test for control characters below. As unsigned values they lie above 0x7F and
        // are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\r') {
            json += "\\r";
        } else if (c == '\t') {
            json += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// The numbers are the named constants, so a changed value shows here by itself, while a new event
// needs its own entry. In the two key pairs the constant stands for D and the constant plus 1 for
// K.
std::vector<EventCode> EventCodes() {
    std::vector<EventCode> codes = {
        {kCodeFixation, "the fixation cross \"+\""},
        {kCodeMask, "a noise mask (each of the eleven)"},
        {kCodeFace, "a face frame that shows the masked face (low contrast)"},
        {kCodeErrorMark, "the red \"X\" after a wrong key (blocks with feedback)"},
        {kCodePromptHappy, "the prompt: the full-contrast happy face"},
        {kCodePromptAngry, "the prompt: the full-contrast angry face"},
        {kCodePromptPressNow, "the prompt: the picture \"Trykk nå!\""},
        {kCodeFirstResponse, "the trial's first key: D"},
        {kCodeFirstResponse + 1, "the trial's first key: K"},
        {kCodeCorrection, "a later key of the trial (after a wrong first key): D"},
        {kCodeCorrection + 1, "a later key of the trial (after a wrong first key): K"},
    };
    // Blocks count from 1: block 1 has kCodeBlockBase + 1 and block 12 has kCodeBlockBase + 12,
    // and the base itself is not listed.
    for (unsigned block = 1; block <= 12; ++block) {
        codes.push_back({kCodeBlockBase + block,
                         "block " + std::to_string(block) +
                             " begins: its instructions are dismissed (its first \"+\" comes "
                             "2000 ms later)"});
    }
    codes.push_back(
        {kCodeResultsSaved, "the run's results are saved (results.bin and results.txt hold it)"});
    return codes;
}

std::vector<CodebookFile> ExportCodebook(const ResultsContent& content, bool copyColumn) {
    std::vector<CodebookFile> files = {
        {"trials.csv", "--trials",
         "one per trial of each run's twelve blocks, the blocks in run order, a started block's "
         "trials in the order shown",
         InfosOf(TrialColumns(content))},
        {"runs.csv", "--runs", "one per run", InfosOf(RunColumns(content))},
        {"provenance.csv", "--provenance",
         "one per run: its line of the session log (results-sessions.csv) that the program wrote "
         "beside the results files",
         InfosOf(ProvenanceColumns())},
    };
    // The copy column goes last, and provenance.csv does not get it. The files are picked by their
    // option text, so these strings have to match the list above.
    if (copyColumn) {
        for (CodebookFile& file : files) {
            if (file.option == "--trials" || file.option == "--runs") {
                file.columns.push_back(CopyColumnInfo());
            }
        }
    }
    return files;
}

CodebookFile StudyCodebook() {
    return {"study.csv", "report --study",
            "one per figure across participants (priming, the tests of relation, awareness, cell "
            "means and error rates, exclusions), as the report's page shows it",
            StudyColumns()};
}

std::vector<CodebookFile> ToolCodebook(const ResultsContent& content) {
    // Without a second argument, the copy column follows the default in the function's
    // declaration.
    std::vector<CodebookFile> files = ExportCodebook(content);
    files.push_back(StudyCodebook());
    return files;
}

std::string CodebookJson(const std::vector<CodebookFile>& files, const std::string& generatedBy) {
    std::string json = "{\n  \"generated_by\": " + JsonString(generatedBy) + ",\n" +
                       "  \"encoding\": \"UTF-8\",\n" +
                       "  \"format\": \"CSV (RFC 4180), CR LF line ends, a header row\",\n" +
                       "  \"missing_value\": " +
                       JsonString(std::string(kEmptyCell) +
                                  ": a value the run never produced; each column's \"missing\" "
                                  "says when its cell is empty (null: never)") +
                       ",\n  \"files\": [";
    for (size_t f = 0; f < files.size(); ++f) {
        const CodebookFile& file = files[f];
        json += std::string(f == 0 ? "\n" : ",\n") +
                "    {\n      \"file\": " + JsonString(file.file) +
                ",\n      \"option\": " + JsonString(file.option) +
                ",\n      \"rows\": " + JsonString(file.rows) + ",\n      \"columns\": [\n";
        // Here the comma follows each column but the last, while files and codes put it before
        // each but the first; JSON allows none before a closing bracket.
        for (size_t k = 0; k < file.columns.size(); ++k) {
            json += ColumnJson(file.columns[k]) + (k + 1 < file.columns.size() ? ",\n" : "\n");
        }
        json += "      ]\n    }";
    }
    json += "\n  ],\n  \"event_codes\": [";
    const std::vector<EventCode> codes = EventCodes();
    for (size_t k = 0; k < codes.size(); ++k) {
        json += std::string(k == 0 ? "\n" : ",\n") +
                "    {\"code\": " + std::to_string(codes[k].code) +
                ", \"event\": " + JsonString(codes[k].event) + "}";
    }
    return json + "\n  ]\n}\n";
}

std::string CodebookMarkdown(const std::vector<CodebookFile>& files) {
    std::string text;
    for (const CodebookFile& file : files) {
        // The names of file, option and column go between backticks without MarkdownCell, so they
        // must hold no bar, backtick or line break.
        text +=
            "`" + file.file + "` (" + "`" + file.option + "`): " + MarkdownCell(file.rows) +
            ".\n\n| Column | Description | Unit | Levels | Empty when |\n|---|---|---|---|---|\n";
        for (const ColumnInfo& column : file.columns) {
            text += "| `" + column.name + "` | " + MarkdownCell(column.description) + " | " +
                    MarkdownCell(column.unit) + " | " +
                    MarkdownCell(LevelsMarkdown(column.levels)) + " | " +
                    MarkdownCell(column.missing) + " |\n";
        }
        // The blank line ends the table; without it, the next file's paragraph would be read as
        // one more row.
        text += "\n";
    }
    text +=
        "Event codes (`--trigger-port`): the byte the programs write on the trigger port at "
        "each event.\n\n| Code | Event |\n|---|---|\n";
    for (const EventCode& code : EventCodes()) {
        text += "| " + std::to_string(code.code) + " | " + MarkdownCell(code.event) + " |\n";
    }
    return text + "\n";
}

}  // namespace results_tool
