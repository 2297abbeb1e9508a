// maskface-results report: one self-contained HTML page over any number of
// results files (a section per run, a table and charts across runs) and, on
// request, the runs' figures as one CSV row each.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "reading/results_reader.h"
#include "report/report_measures.h"
#include "report/report_study.h"
#include "report/report_study_table.h"

namespace results_tool {

// A record the page lists as damaged, with the checker's words.
struct DamagedRecord {
    std::string file;
    uint32_t run;
    uint64_t offset;
    bool recognised;  // a run: shown below with its problems, unless set aside
    bool setAside;    // a copy of a run counted in another record
    std::vector<std::string> problems;
};

// A copy of a run that the page leaves out, and the record counted instead.
struct SetAsideCopy {
    std::string file;
    uint32_t run;
    uint64_t offset;
    std::string countedCopy;
    std::string why;
};

// One input file: what reading it found, and its fault in the checker's
// words (empty when it read whole).
struct ReportFile {
    FileReport report;
    std::string fault;
    uint32_t runs = 0;  // recognised records
};

struct ReportInput {
    std::vector<ReportFile> files;
    std::vector<DamagedRecord> damaged;
    std::vector<SetAsideCopy> setAside;
    std::vector<RunFigures> runs;     // measured under study.rules
    StudyFigures study;               // over runs
    std::vector<StudyRow> studyRows;  // the study's figures as the page and --study show them
    // With more than kRunsOnOnePage runs, the runs' own sections go to files
    // beside the page, kRunsPerFile each: their names and the page's, as the
    // pages link them.
    std::vector<std::string> runsPages;
    std::string mainPage;
};

// A number with a fixed count of decimals; missing when there is none.
std::string Decimal(double value, int decimals);
std::string Decimal(const std::optional<double>& value, int decimals, const char* missing);

// Text made safe inside HTML elements and attribute values.
std::string HtmlEscape(std::string_view utf8);

// Runs beyond which their own sections leave the page for a second file, so
// that a page of thousands of runs stays small enough to open in seconds.
inline constexpr size_t kRunsOnOnePage = 100;
inline constexpr size_t kRunsPerFile = 250;

std::string ReportPage(const ReportInput& input);

// A file of runs' own sections: part 0 holds runs 1 to kRunsPerFile, and so on.
std::string RunsPage(const ReportInput& input, size_t part);

// The path of a file of runs beside the page: "report.html" gives
// "report-runs-1.html" for part 0.
std::string RunsPageName(const std::string& pagePath, size_t part);

// A file name as one segment of a relative link, every byte but letters,
// digits and "-_.~" percent-encoded.
std::string UrlPathSegment(std::string_view name);

std::string SummaryHeader();
std::string SummaryRow(const RunFigures& run, const StudyEntry& entry, const ExclusionRules& rules);

// The report command; args follow the word "report".
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const ResultsContent& content);

}  // namespace results_tool
