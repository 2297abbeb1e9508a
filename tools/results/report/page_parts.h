// The parts the report page is made of, each in a file of its own: the HTML
// text (page_html.cpp), the head and style sheet (page_style.cpp), the charts
// (page_charts.cpp), a run's section (page_run_section.cpp), the section
// across participants (page_study_section.cpp) and the table across runs
// (page_across_runs.cpp). report_page.cpp puts them together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "report/report.h"

namespace results_tool::page {

// What a cell shows for a figure that cannot be computed: an en dash, as an
// entity so that the source stays ASCII.
inline constexpr char kMissing[] = "&#8211;";

// --- HTML text ---------------------------------------------------------------
std::string Fixed(double value, int decimals);
std::string Fixed(const std::optional<double>& value, int decimals);  // kMissing when none
std::string Num(uint64_t value);
// "1 run", "3 runs".
std::string Counted(size_t n, const char* one, const char* many);
std::string PValue(double p);
std::string IntervalText(const std::optional<Interval>& interval, int decimals, double scale = 1);
// A text from a record: control bytes shown as \xNN, the rest read as
// Windows-1252, all of it escaped.
std::string RecordHtml(const char* field, size_t size);
std::string FileHtml(const std::string& path);
std::string Cell(const std::string& html, bool numeric = false);
// A cell of text a person typed (or a file name): it may run long without a
// space, so it wraps anywhere rather than widen the table.
std::string TextCell(const std::string& html);
// A table's header, which a printed table repeats on each page.
std::string HeaderRow(std::initializer_list<const char*> names);

// --- the head ----------------------------------------------------------------
// The page's start, up to and with <body>, with its style sheet.
std::string PageHead(const std::string& title);

// --- charts ------------------------------------------------------------------
// The blocks of a run in order: the share of correct first responses above,
// the median first reaction time of correct trials below.
std::string BlockChart(const RunFigures& run);
// The priming effect per run by relation and face duration.
std::string EffectChart(const ReportInput& input);
// Each run's recognition d' by condition.
std::string DPrimeChart(const ReportInput& input);
// A group of the figures across participants by name.
std::string GroupName(const StudyGroup& group);
// Each group's forest plot of the runs' effects.
std::string ForestPlots(const StudyFigures& study, const std::vector<RunFigures>& runs);

// --- a run's section ---------------------------------------------------------
// "2 grave, 1 warning": how many flags of each weight.
std::string FlagCounts(const std::vector<Flag>& flags, size_t problems);
std::string RunTitle(const RunFigures& run);
std::string RunAnchor(size_t index);
std::string WhenText(const ResultsRecord& r);
// The sections of runs first to end (not included).
std::string RunSections(const ReportInput& input, size_t first, size_t end);

// --- across participants and across runs -------------------------------------
std::string StudySection(const ReportInput& input);
std::string AcrossRunsSection(const ReportInput& input);

}  // namespace results_tool::page
