// The report page: plain HTML with inline CSS and SVG, no script and nothing
// fetched, so that it opens offline in any browser and prints on A4 with a
// page per run. Every text that comes from a record or a file name is escaped.
// The page is made of its parts (page_parts.h); here they are put together,
// with the verdict on the input, the files read and how the figures are made.
#include <algorithm>

#include "common/text_utf8.h"
#include "report/page_parts.h"
#include "report/report.h"

namespace results_tool {

using namespace page;

namespace {

// A line at the top of the page that tells whether the input read whole.
std::string InputVerdict(const ReportInput& input) {
    // Only a file with a fault text counts here. Damaged records are tallied apart, so a file can
    // read whole and still hold some.
    size_t faults = 0;
    for (const ReportFile& file : input.files) {
        faults += file.fault.empty() ? 0 : 1;
    }
    // Copies set aside are named at the end; they alone are no damage.
    // Appended piece by piece: GCC 12 at -O3 takes " " + a temporary for an
    // overlapping copy (-Wrestrict).
    std::string copies;
    // The sentence carries its own leading space because it is appended to either verdict. With no
    // copies it stays empty and adds nothing.
    if (!input.setAside.empty()) {
        copies += " ";
        copies += Counted(input.setAside.size(), "copy of a run", "copies of runs");
        copies += " set aside, so that each run counts once; see <a href=\"#input\">Input</a>.";
    }
    // Both tests are needed: one damaged record in a file that read whole already rules out the
    // good verdict, while copies set aside do not.
    if (faults == 0 && input.damaged.empty()) {
        return "<div class=\"verdict ok\">Every file read whole; no record is damaged." + copies +
               "</div>\n";
    }
    std::string found;
    if (faults > 0) {
        found = Counted(faults, "file", "files") + " with a fault";
    }
    // The comma goes in only when the file part was written before it, so damaged records alone
    // start the list without one.
    if (!input.damaged.empty()) {
        found += (found.empty() ? "" : ", ") +
                 Counted(input.damaged.size(), "damaged record", "damaged records");
    }
    return "<div class=\"verdict bad\"><b>Damaged input:</b> " + found +
           "; see <a href=\"#input\">Input</a> at the end." + copies + "</div>\n";
}

// The id is the target of the links that InputVerdict writes, so the two must change together. All
// three parts are written even when there is nothing to list, so that a reader sees "none" rather
// than a gap.
std::string FilesSection(const ReportInput& input) {
    std::string html = "<section class=\"input\" id=\"input\">\n<h2>Input</h2>\n<table>\n" +
                       HeaderRow({"file", "bytes", "whole records", "runs", "reading"});
    for (const ReportFile& file : input.files) {
        // The cells follow the order of the header row above. The fault is escaped before the bold
        // tags go round it; escaping the whole would print the tags as text.
        html += "<tr>" + TextCell(FileHtml(file.report.path)) + Cell(Num(file.report.size), true) +
                Cell(Num(file.report.records), true) + Cell(Num(file.runs), true) +
                Cell(file.fault.empty() ? "read whole" : "<b>" + HtmlEscape(file.fault) + "</b>") +
                "</tr>\n";
    }
    html += "</table>\n<h3>Copies set aside</h3>\n";
    if (input.setAside.empty()) {
        html += "<p class=\"none\">none</p>\n";
    } else {
        html += "<table>\n" + HeaderRow({"file", "record", "copy of", "set aside"});
        for (const SetAsideCopy& c : input.setAside) {
            // Names are converted to UTF-8 first and escaped last, just before they enter the
            // markup.
            html += "<tr>" + Cell(FileHtml(c.file)) +
                    Cell("run " + Num(c.run) + " at offset " + Num(c.offset)) +
                    Cell(HtmlEscape(PathToUtf8(c.countedCopy))) +
                    Cell(HtmlEscape(PathToUtf8(c.why))) + "</tr>\n";
        }
        html += "</table>\n";
    }
    html += "<h3>Damaged records</h3>\n";
    // This early return has to close the section itself, as the last return does; otherwise
    // whatever follows would end up inside it.
    if (input.damaged.empty()) {
        return html + "<p class=\"none\">none</p>\n</section>\n";
    }
    html += "<table>\n" + HeaderRow({"file", "record", "as read", "problems"});
    for (const DamagedRecord& d : input.damaged) {
        std::string problems = "<ul>";
        for (const std::string& p : d.problems) {
            // Problem texts are Windows-1252, like the designs' names, and need a conversion other
            // than the one for paths.
            problems += "<li>" + HtmlEscape(Cp1252ToUtf8(p)) + "</li>";
        }
        html += "<tr>" + TextCell(FileHtml(d.file)) +
                Cell("run " + Num(d.run) + " at offset " + Num(d.offset)) +
                Cell(d.setAside     ? "a copy set aside, left out"
                     : d.recognised ? "shown below, with empty figures where damaged"
                                    : "not a results record, left out") +
                Cell(problems + "</ul>") + "</tr>\n";
    }
    return html + "</table>\n</section>\n";
}

// This is finished HTML with its entities written out, so it is appended without escaping. It
// repeats by hand numbers that the code holds elsewhere, such as the 90 % of kOneKeyShare and the
// 10000 bootstrap resamples; a change there must be made here too.
const char kMethods[] =
    "<h2>How the figures are made</h2>\n<ul class=\"note\">\n"
    "<li>Reaction times are first responses (ms from the prompt to the first \"D\" or "
    "\"K\"); medians and means use correct first responses within the reaction-time bounds "
    "only. A trial without a response counts nowhere; a damaged block is left out.</li>\n"
    "<li>Priming effect: median reaction time on trials without a masked face minus the median "
    "on trials with one, so a positive effect means the masked face sped the response. Its 95 % "
    "interval is a percentile bootstrap: each group resampled with replacement 10000 times, "
    "with a fixed seed, so the same data always give the same interval. Pooled rows join the "
    "trials of the blocks of one relation (the masked face the same expression as the prompt, "
    "the opposite one, or neutral) and one face duration.</li>\n"
    "<li>Recognition: share of correct first responses with the Wilson score interval; p is the "
    "exact two-sided binomial test against chance (0.5). d&#8242; counts \"D\" on a positive "
    "face as a hit and \"D\" on a negative face as a false alarm, with the log-linear "
    "correction (0.5 added to each count, 1 to each total).</li>\n"
    "<li>Flags, by weight: <i>grave</i> for damage, an interrupted run, a copy and a run with no "
    "block completed; <i>warning</i> for low Left-right accuracy, blocks not completed or not "
    "reached, one key for more than 90 % of a block's first responses, screens skipped; "
    "<i>note</i> for first reaction times out of the bounds.</li>\n"
    "<li>Across participants: the mean of the runs' own effects with its 95 % t interval, a 95 % "
    "percentile bootstrap over participants (10000 resamples, fixed seed), the one-sample t test "
    "against 0 and d<sub>z</sub> = mean / standard deviation. Distributions from Boost.Math.</li>\n"
    "<li>Trial-level linear mixed models of the same data, with the same exclusions: "
    "<code>Rscript analysis/mixed_models.R trials.csv models.csv</code> on the export (the "
    "script is in the release; see the README).</li>\n"
    "</ul>\n";

}  // namespace

// Parts count from 0 and names from 1: "report.html" with part 0 gives "report-runs-1.html". A
// path with none of the suffixes is kept whole and extended.
std::string RunsPageName(const std::string& pagePath, size_t part) {
    std::string base = pagePath;
    for (const char* suffix : {".html", ".htm", ".HTML", ".HTM"}) {
        const std::string end = suffix;
        // The strict comparison keeps the subtraction below from wrapping round, and leaves a path
        // that is nothing but a suffix as it is, so the base is not emptied.
        if (base.size() > end.size() &&
            base.compare(base.size() - end.size(), end.size(), end) == 0) {
            base.erase(base.size() - end.size());
            // One suffix at most comes off. Without the break, "a.htm.html" would lose ".html" and
            // then ".htm" as well.
            break;
        }
    }
    return base + "-runs-" + std::to_string(part + 1) + ".html";
}

std::string ReportPage(const ReportInput& input) {
    std::string html = PageHead("maskface results report");
    html += "<h1>maskface results</h1>\n<p class=\"note\">" +
            Counted(input.runs.size(), "run", "runs") + " from " +
            Counted(input.files.size(), "file", "files") + ".</p>\n" + InputVerdict(input);
    // Across participants and runs only where there is more than one.
    if (input.runs.size() >= 2) {
        html += StudySection(input);
    }
    // This differs from the test above: with no runs at all the section is still written, and only
    // a single run leaves it out.
    if (input.runs.size() != 1) {
        html += AcrossRunsSection(input);
    }
    // The runs are written here only when no separate pages are named for them; otherwise RunsPage
    // writes them, a part at a time.
    if (input.runsPages.empty()) {
        html += RunSections(input, 0, input.runs.size());
    }
    // The input section comes after the runs, where the verdict at the top says it is.
    html += FilesSection(input);
    return html + kMethods + "</body>\n</html>\n";
}

std::string RunsPage(const ReportInput& input, size_t part) {
    // The range is half open, first included and end not, and the last part may be shorter. The
    // caller must pass a part that starts within the runs, since only end is limited to their
    // number.
    const size_t first = part * kRunsPerFile;
    const size_t end = std::min(first + kRunsPerFile, input.runs.size());
    // Adding 1 to first alone turns the half-open range into the numbers a reader expects: indexes
    // 0 up to but not including 5 read "runs 1 to 5".
    std::string html =
        PageHead("maskface results report: runs " + Num(first + 1) + " to " + Num(end));
    // The link names the main page as a single path segment, so both pages belong in one folder.
    // The name is encoded for the URL and then escaped for the attribute, while the visible name
    // is only converted and escaped.
    html += "<h1>maskface results: runs " + Num(first + 1) + " to " + Num(end) + " of " +
            Num(input.runs.size()) +
            "</h1>\n<p class=\"note\">Each run in a section of its own; the figures across "
            "participants and the table of all runs are on <a href=\"" +
            HtmlEscape(UrlPathSegment(input.mainPage)) + "\">" +
            HtmlEscape(PathToUtf8(input.mainPage)) + "</a>.</p>\n";
    // The input tables are left to the main page, but the methods are repeated so that each runs
    // page explains its own figures.
    return html + RunSections(input, first, end) + kMethods + "</body>\n</html>\n";
}

}  // namespace results_tool
