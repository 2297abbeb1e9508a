// The page's table and charts across runs: a row per run with its verdict,
// its effects and whether it enters the figures across participants.
#include <algorithm>

#include "common/text_utf8.h"
#include "report/page_parts.h"
#include "report/report.h"

namespace results_tool::page {

namespace {

// The pooled effect of a run's blocks with faces of one duration, with the
// relation those blocks had.
std::string EffectCell(const RunFigures& run, uint32_t faceDuration) {
    // The first pool with this duration gives the cell. Its relation goes in front of the figure,
    // because the column heading names only the duration.
    for (const PoolFigures& pool : run.pools) {
        if (pool.faceDuration != faceDuration) {
            continue;
        }
        const PrimingFigures& p = pool.priming;
        // A pool whose effect could not be worked out still shows its relation, followed by the
        // missing sign, so it stays distinct from the blank cell below.
        return Cell(std::string(RelationName(pool.relation)) + ": " +
                        (p.effect ? Fixed(p.effect, 1) + "<br>" + IntervalText(p.effectInterval, 1)
                                  : kMissing),
                    true);
    }
    // A run without a pool of this duration gets a blank cell, so its row keeps one cell per
    // duration column and the later columns stay in line.
    return Cell("");
}

// Whether a run enters the figures across participants, or why not.
std::string StudyCell(const StudyEntry& entry) {
    if (entry.enters) {
        return Cell("in");
    }
    std::string reasons;
    for (const Flag& reason : entry.leftOutBecause) {
        reasons += (reasons.empty() ? "" : "; ") + HtmlEscape(reason.text);
    }
    return Cell("<b>left out:</b> " + reasons);
}

// Where a run's own section is: this page, or a file of runs beside it.
std::string RunsLink(const ReportInput& input, size_t run) {
    // An empty result turns the link into a bare "#anchor" within this page. Otherwise
    // whole-number division picks the file: at 50 runs to a file, run index 120 would be in
    // runsPages[2]. The list must be long enough for the last run, since the index is not checked.
    return input.runsPages.empty()
               ? ""
               : HtmlEscape(UrlPathSegment(input.runsPages[run / kRunsPerFile]));
}

}  // namespace

// Writes the heading, the links to the files of runs if there are any, the table, and then the two
// charts. The entries of input.study must stand in the order of input.runs, one for each, because
// both are read with the same index.
std::string AcrossRunsSection(const ReportInput& input) {
    std::string html = "<h2>All runs</h2>\n";
    if (!input.runsPages.empty()) {
        std::string files;
        for (size_t part = 0; part < input.runsPages.size(); ++part) {
            // RunsLink takes a run's index, not a file's, so the first run of the part is passed
            // and its division leads back to the part.
            files += (files.empty() ? "" : ", ") + std::string("<a href=\"") +
                     RunsLink(input, part * kRunsPerFile) + "\">" +
                     HtmlEscape(PathToUtf8(input.runsPages[part])) + "</a>";
        }
        html += "<p class=\"note\">With more than " + Num(kRunsOnOnePage) +
                " runs, each run's own section (its blocks, flags and tables) is in a file "
                "beside this page, " +
                Num(kRunsPerFile) +
                " runs to a file, so that every page stays quick to open; the links below lead "
                "there: " +
                files + ".</p>\n";
    }
    // Without runs the section ends here, with neither an empty table nor charts.
    if (input.runs.empty()) {
        return html + "<p class=\"verdict bad\">The input holds no run.</p>\n";
    }
    // The heading row comes before any run's row, so the distinct durations of all runs are
    // gathered first.
    std::vector<uint32_t> durations;
    for (const RunFigures& run : input.runs) {
        for (const PoolFigures& pool : run.pools) {
            if (std::find(durations.begin(), durations.end(), pool.faceDuration) ==
                durations.end()) {
                durations.push_back(pool.faceDuration);
            }
        }
    }
    // Sorting through reverse iterators puts the longest duration first: 17, 50 becomes 50, 17.
    // The heading and the rows both walk this list, which keeps their columns matched.
    std::sort(durations.rbegin(), durations.rend());
    html +=
        "<table class=\"across\">\n<thead><tr><th>run</th><th>lab</th><th>cond.</th>"
        "<th>started</th><th>blocks completed</th>";
    for (uint32_t duration : durations) {
        html += "<th>priming effect, " + Num(duration) + " ms faces (ms) [95 %]</th>";
    }
    html +=
        "<th>recognition correct [95 %]</th><th>p</th><th>d&#8242;</th><th>across "
        "participants</th><th>flags</th></tr></thead>\n";
    for (size_t i = 0; i < input.runs.size(); ++i) {
        const RunFigures& run = input.runs[i];
        const ResultsRecord& r = run.record.record;
        const StudyEntry& entry = input.study.entries[i];
        // The link joins the run's file, if it has one, to the anchor made from the same index i;
        // the number shown to the reader starts from 1.
        html += std::string(entry.enters ? "<tr>" : "<tr class=\"out\">") +
                "<td class=\"path\"><a href=\"" + RunsLink(input, i) + "#" + RunAnchor(i) +
                "\">Run " + Num(i + 1) + "</a>: " + RunTitle(run) + "</td>" + "<td class=\"lab\">" +
                RecordHtml(r.labNumber, sizeof r.labNumber) + "</td>" +
                Cell(Num(r.condition), true) + Cell(WhenText(r)) +
                Cell(Num(run.check.blocksCompleted) + " of 12", true);
        for (uint32_t duration : durations) {
            html += EffectCell(run, duration);
        }
        const RecognitionFigures& g = run.recognition;
        // The share is a fraction, so it is multiplied by 100 here and the interval is given the
        // same factor: 0.75 reads 75.0 %. The p value beside it depends on there being answered
        // trials instead.
        html += Cell(g.share ? Fixed(*g.share * 100, 1) + " %<br>" +
                                   IntervalText(g.shareInterval, 1, 100)
                             : kMissing,
                     true) +
                Cell(g.answered > 0 ? PValue(g.binomialP) : kMissing, true) +
                Cell(Fixed(g.dPrime, 2), true) + StudyCell(entry) +
                Cell(FlagCounts(run.flags, run.check.problems.size())) + "</tr>\n";
    }
    html +=
        "</table>\n<div class=\"charts\">\n" + EffectChart(input) + DPrimeChart(input) + "</div>\n";
    return html;
}

}  // namespace results_tool::page
