// The page's section across participants, from the rows of the study table:
// the rules and what they left out, the priming effects and their tests, the
// awareness of the masked faces, the figures per cell, and the forest plots.
#include <cmath>

#include "common/text_utf8.h"
#include "report/page_parts.h"
#include "report/report.h"

namespace results_tool::page {

namespace {

// A figure of a study row, or a dash where the row gives none.
std::string RowFigure(const std::optional<double>& value, int decimals, double scale = 1) {
    // The scale is applied before rounding, and the value is tested first because an empty one
    // cannot be multiplied.
    return value ? Fixed(*value * scale, decimals) : kMissing;
}

// An interval needs both of its ends: with just one of them the cell shows a dash, never half an
// interval.
std::string RowInterval(const std::optional<double>& low, const std::optional<double>& high,
                        int decimals) {
    if (!low || !high) {
        return kMissing;
    }
    return "[" + Fixed(*low, decimals) + ", " + Fixed(*high, decimals) + "]";
}

// Whole degrees of freedom print without decimals and fractional ones, as Welch's tests give, with
// one: 39 stays "39" and 37.42 becomes "37.4".
std::string DfText(double df) {
    return Fixed(df, df == std::floor(df) ? 0 : 1);
}

// Builds a statistic as it is usually reported, for instance "t(39) = 2.31", or "F(2, 35.6) =
// 4.12" when the row has a second degree of freedom. Without the statistic or its first degree of
// freedom there is a dash.
std::string RowStatistic(const StudyRow& row) {
    if (!row.statistic || !row.df) {
        return kMissing;
    }
    // Only Welch's t is shortened, to the plain letter; other names print as the row gives them.
    const std::string name = row.statisticName == "Welch t" ? "t" : row.statisticName;
    std::string df = DfText(*row.df);
    if (row.df2) {
        df += ", " + DfText(*row.df2);
    }
    return name + "(" + df + ") = " + Fixed(*row.statistic, 2);
}

// A very small p comes back from PValue as "&lt; 0.0001", so the result is HTML and must not be
// escaped again.
std::string RowP(const std::optional<double>& p) {
    return p ? PValue(*p) : kMissing;
}

// The row's reasons for its dashes, in words.
std::string ReasonCell(const StudyRow& row) {
    // A row with nothing to explain still gets its empty cell, which keeps the columns in line.
    return "<td class=\"why\">" + HtmlEscape(row.notComputed) + "</td>";
}

// Marks the HTML row with the key of the study row it shows, so a figure on the page can be
// matched to the table. The key is escaped because it stands inside a quoted attribute. The caller
// closes the row.
std::string RowStart(const StudyRow& row) {
    return "<tr data-figure=\"" + HtmlEscape(StudyRowKey(row)) + "\">";
}

std::string BlocksCell(const StudyRow& row) {
    return Cell(HtmlEscape(row.blocks));
}

// Picks the rows of one measure in the order they have in studyRows, which AwarenessTable and
// CellTable depend on when they pair lists by index. The pointers lead into the input and hold as
// long as its rows are not changed. An unknown measure gives an empty list.
std::vector<const StudyRow*> RowsOf(const ReportInput& input, const std::string& measure) {
    std::vector<const StudyRow*> rows;
    for (const StudyRow& row : input.studyRows) {
        if (row.measure == measure) {
            rows.push_back(&row);
        }
    }
    return rows;
}

// What was left out, by reason, in words, with the share of the runs read.
std::string LeftOutText(const ReportInput& input) {
    // Joins the reasons as "label: 3 (7.5 %)" with semicolons between them. The counts may add up
    // to more than the runs left out, as one run can have several reasons. Each of these rows must
    // carry a count, for it is read without a test; a missing share would show as a dash.
    std::string text;
    for (const StudyRow* row : RowsOf(input, "runs_left_out")) {
        text += (text.empty() ? "" : "; ") + HtmlEscape(Cp1252ToUtf8(row->label)) + ": " +
                Num(static_cast<uint64_t>(*row->count)) + " (" + RowFigure(row->estimate, 1) +
                " %)";
    }
    return text;
}

std::string TrialExclusionText(const ReportInput& input) {
    std::string text;
    // The order of this list is the order of the sentence on the page, whatever order the study
    // table has.
    for (const char* measure :
         {"trials_too_fast", "trials_too_slow", "trials_correct_left_out", "trials_wrong"}) {
        for (const StudyRow* row : RowsOf(input, measure)) {
            // Cuts the label's remark on what the share is of, as StudyRules has already said it
            // in the sentence before. A label without that remark stays whole, because substr
            // takes the "not found" value of find as "to the end".
            const std::string label = row->label.substr(0, row->label.find(" (of the first"));
            text += (text.empty() ? "" : "; ") + HtmlEscape(label) + ": " +
                    Num(static_cast<uint64_t>(*row->count)) + " (" + RowFigure(row->estimate, 1) +
                    " %)";
        }
    }
    return text;
}

// States the rules in words next to what they did to this data. The limits and the optional
// clauses are taken from the rules in force, so a new option needs its own clause here or the page
// will be silent about it.
std::string StudyRules(const ReportInput& input) {
    const StudyFigures& study = input.study;
    const ExclusionRules& rules = study.rules;
    // Both counts are unsigned, so entered must not exceed the number of entries.
    const size_t out = study.entries.size() - study.entered;
    // With no entries the share is set to 0 instead of dividing by zero; 38 of 40 gives 95.0.
    std::string html =
        "<div class=\"study-rules\"><b>Runs in these figures: " + Num(study.entered) + " of " +
        Num(study.entries.size()) + " (" +
        Fixed(study.entries.empty() ? 0.0
                                    : 100.0 * static_cast<double>(study.entered) /
                                          static_cast<double>(study.entries.size()),
              1) +
        " %).</b> ";
    // The list of reasons is asked for only when some run was left out, so the sentence never ends
    // in an empty list.
    html += out == 0
                ? std::string("None left out.")
                : "Left out (a run may have more than one reason): " + LeftOutText(input) + ".";
    // The trials counted here are those of the runs analysed, and the remark on practice blocks
    // appears only when the rule removes them, so that the total is read for what it is.
    html += "<br>Of the " + Num(study.trials.answered) +
            " first responses of the runs analysed in the Left-right blocks the priming figures "
            "use" +
            (rules.leavePracticeOut ? std::string(" (practice blocks left out)") : "") + ": " +
            TrialExclusionText(input) + ".";
    // The least accuracy is stored as a fraction and shown in percent, so 0.75 prints as 75. The
    // clause on incomplete runs has a wording for either choice, while the one on exact frames is
    // added only when that rule is on.
    html +=
        "<br>Rules: first reaction times outside " + Num(rules.fastestRt) + " to " +
        Num(rules.slowestRt) + " ms leave every median and mean; a run enters with at least " +
        Fixed(rules.minimumAccuracy * 100, 0) +
        " % of its Left-right first responses correct (over all its Left-right blocks)" +
        (rules.keepIncompleteRuns
             ? std::string(
                   "; interrupted and incomplete runs are kept (--keep-incomplete), drawn hollow")
             : std::string("; interrupted and incomplete runs are left out")) +
        (rules.framesExactOnly
             ? std::string("; trials with a face or mask frame off its nominal refreshes (frame "
                           "log) are left out (--frames-exact)")
             : std::string()) +
        "; records with problems are left out, and a copy of a run set aside by the copy rule "
        "never counts.</div>\n";
    return html;
}

// One row per "priming" row of the study table, with eleven cells to match the eleven headings.
std::string PrimingStudyTable(const ReportInput& input) {
    std::string html = "<table class=\"study\">\n" +
                       HeaderRow({"masked face (conditions)", "blocks", "n", "mean effect (ms)",
                                  "95 % t interval", "95 % bootstrap", "t test against 0", "p",
                                  "p Holm", "d<sub>z</sub>", "not computed"});
    for (const StudyRow* row : RowsOf(input, "priming")) {
        // The conditions follow the label in brackets when the row names any. Figures the row
        // lacks, such as a bootstrap interval with too few participants, turn into dashes, and the
        // last cell gives the reason.
        html += RowStart(*row) +
                Cell(HtmlEscape(row->label) +
                     (row->conditions.empty() ? "" : " (" + row->conditions + ")")) +
                BlocksCell(*row) + Cell(RowFigure(row->n, 0), true) +
                Cell(RowFigure(row->estimate, 1), true) +
                Cell(RowInterval(row->ciLow, row->ciHigh, 1), true) +
                Cell(RowInterval(row->bootLow, row->bootHigh, 1), true) +
                Cell(RowStatistic(*row), true) + Cell(RowP(row->p), true) +
                Cell(RowP(row->pAdjusted), true) + Cell(RowFigure(row->effectSize, 2), true) +
                ReasonCell(*row) + "</tr>\n";
    }
    return html + "</table>\n";
}

// Two tables under one note: first the omnibus test over all relations, then the pairs. What
// effectSize means depends on the measure: eta squared in the first table, Cohen's d in the
// second, and d z in the priming table, so a row must not be shown under another table's headings.
std::string RelationTables(const ReportInput& input) {
    std::string html =
        "<p class=\"note\">Each participant sees one relation per face duration (the condition "
        "decides it), so relation is compared between participants: first Welch's one-way "
        "analysis of variance of the relations' effects at each face duration and face-frame "
        "level (variances not assumed equal; &#951;&#178; from the ordinary sums of squares), "
        "Holm-adjusted over these omnibus tests; then every pair of relations by Welch's t "
        "test, Holm-adjusted over the pairs of the same duration and level, with Cohen's d "
        "over the pooled standard deviation.</p>\n<table class=\"study\">\n" +
        HeaderRow({"omnibus test of relation", "blocks", "n", "Welch's F", "p", "p Holm",
                   "&#951;&#178;", "not computed"});
    // Here the statistic is an F with two degrees of freedom, which RowStatistic prints as a pair.
    // Eta squared gets three decimals where the other effect sizes get two.
    for (const StudyRow* row : RowsOf(input, "relation_omnibus")) {
        html += RowStart(*row) + Cell(HtmlEscape(row->label)) + BlocksCell(*row) +
                Cell(RowFigure(row->n, 0), true) + Cell(RowStatistic(*row), true) +
                Cell(RowP(row->p), true) + Cell(RowP(row->pAdjusted), true) +
                Cell(RowFigure(row->effectSize, 3), true) + ReasonCell(*row) + "</tr>\n";
    }
    html += "</table>\n<table class=\"study\">\n" +
            HeaderRow({"pair of relations", "conditions", "n", "difference (ms)", "95 % interval",
                       "Welch's t", "p", "p Holm", "d", "not computed"});
    // The second column holds the conditions compared, where the other tables name the blocks, and
    // the estimate is a difference between two relations in milliseconds.
    for (const StudyRow* row : RowsOf(input, "relation_pair")) {
        html += RowStart(*row) + Cell(HtmlEscape(row->label)) + Cell(row->conditions) +
                Cell(RowFigure(row->n, 0), true) + Cell(RowFigure(row->estimate, 1), true) +
                Cell(RowInterval(row->ciLow, row->ciHigh, 1), true) +
                Cell(RowStatistic(*row), true) + Cell(RowP(row->p), true) +
                Cell(RowP(row->pAdjusted), true) + Cell(RowFigure(row->effectSize, 2), true) +
                ReasonCell(*row) + "</tr>\n";
    }
    return html + "</table>\n";
}

// A count of participants with its share: "3 of 40 (7.5 %)".
std::string CountOf(const StudyRow& row) {
    // Both numbers are needed for "x of y"; the share alone may be missing and is then left off.
    // The estimate is already in percent, so it is not scaled.
    if (!row.count || !row.n) {
        return kMissing;
    }
    return Num(static_cast<uint64_t>(*row.count)) + " of " + Num(static_cast<uint64_t>(*row.n)) +
           (row.estimate ? " (" + Fixed(*row.estimate, 1) + " %)" : std::string());
}

// The first table tests the mean d' of each group, the second counts participants at ceiling and
// above chance. Both take the group's label from the "awareness" rows, so a group reads the same
// in either.
std::string AwarenessTable(const ReportInput& input) {
    std::string html =
        "<p class=\"note\">Each face duration apart, and each face-frame level where the design "
        "varies it, never pooled over durations. d&#8242; counts \"D\" on a positive face as a "
        "hit and \"D\" on a negative face as a false alarm; perfect hit and false-alarm rates "
        "get the log-linear correction (Hautus, 1995: 0.5 added to each count, 1 to each total), "
        "so a participant at ceiling has a finite d&#8242; set by the block's trial count. A "
        "participant is above chance on their own with more than half correct and an exact "
        "two-sided binomial p below 0.05; beside it, the share guessing alone would place "
        "there by the exact binomial law of each participant's trials, and the exact one-sided "
        "test of the count against it. Holm's adjustment runs over the rows of this "
        "table.</p>\n<table class=\"study\">\n" +
        HeaderRow({"recognition", "blocks", "n", "mean d&#8242;", "95 % t interval",
                   "95 % bootstrap", "t test against 0", "p", "p Holm", "d<sub>z</sub>",
                   "not computed"});
    // These three lists describe the same groups and are matched by position below, so the study
    // table must keep the groups in one order for all three measures. A row missing from the
    // middle of one list would shift the later ones against each other.
    const std::vector<const StudyRow*> ceiling = RowsOf(input, "awareness_ceiling");
    const std::vector<const StudyRow*> above = RowsOf(input, "awareness_above_chance");
    const std::vector<const StudyRow*> rows = RowsOf(input, "awareness");
    for (const StudyRow* row : rows) {
        html += RowStart(*row) + Cell(HtmlEscape(row->label)) + BlocksCell(*row) +
                Cell(RowFigure(row->n, 0), true) + Cell(RowFigure(row->estimate, 2), true) +
                Cell(RowInterval(row->ciLow, row->ciHigh, 2), true) +
                Cell(RowInterval(row->bootLow, row->bootHigh, 2), true) +
                Cell(RowStatistic(*row), true) + Cell(RowP(row->p), true) +
                Cell(RowP(row->pAdjusted), true) + Cell(RowFigure(row->effectSize, 2), true) +
                ReasonCell(*row) + "</tr>\n";
    }
    html += "</table>\n<table class=\"study\">\n" +
            HeaderRow({"recognition", "at ceiling", "above chance", "by guessing",
                       "p (count against guessing)", "p Holm", "not computed"});
    // Stops at the shortest of the three lists, so no index runs past an end.
    for (size_t i = 0; i < rows.size() && i < ceiling.size() && i < above.size(); ++i) {
        const StudyRow& c = *ceiling[i];
        const StudyRow& a = *above[i];
        // The row's key, p values and reasons belong to the above-chance figure; the ceiling row
        // gives its count only. The chance rate is in percent already, like the shares CountOf
        // prints.
        html += RowStart(a) + Cell(HtmlEscape(rows[i]->label)) + Cell(CountOf(c), true) +
                Cell(CountOf(a), true) +
                Cell(a.chanceRate ? Fixed(*a.chanceRate, 1) + " %" : kMissing, true) +
                Cell(RowP(a.p), true) + Cell(RowP(a.pAdjusted), true) + ReasonCell(a) + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string CellTable(const ReportInput& input) {
    const std::vector<const StudyRow*> rts = RowsOf(input, "cell_rt");
    const std::vector<const StudyRow*> errors = RowsOf(input, "cell_error_rate");
    // Without cell rows the heading is dropped as well, which is why it is written here and not in
    // StudySection.
    if (rts.empty()) {
        return "";
    }
    std::string html =
        "<h3>Cell means</h3>\n<p class=\"note\">Per condition, face duration, face-frame level "
        "and trials with or without the masked face: the mean over participants of each "
        "participant's median correct first reaction time, and of each participant's share of "
        "wrong first responses.</p>\n<table class=\"study\">\n" +
        HeaderRow({"cond.", "relation", "face (ms)", "face frames", "masked face", "blocks", "n",
                   "mean of medians (ms)", "mean error rate (%)", "not computed"});
    // Reaction times and error rates are separate rows of the study table, joined here by
    // position: the n-th row of each must be the same cell, and there must be an error row for
    // each reaction time row.
    for (size_t i = 0; i < rts.size(); ++i) {
        const StudyRow& rt = *rts[i];
        const StudyRow& e = *errors[i];
        // A copy, so that the reasons of both rows can be joined without changing the study table.
        StudyRow shown = rt;
        // Reasons "a" and "b" become "a; b", and when the reaction time row has none, the error
        // row's stand alone.
        if (!e.notComputed.empty()) {
            shown.notComputed += (shown.notComputed.empty() ? "" : "; ") + e.notComputed;
        }
        // The key, the labels and n come from the reaction time row; the error row adds its
        // estimate and, through the copy, its reasons.
        html += RowStart(rt) + Cell(rt.condition, true) + Cell(rt.relation) +
                Cell(rt.faceMs, true) + Cell(rt.faceFrames, true) + Cell(rt.face) + BlocksCell(rt) +
                Cell(RowFigure(rt.n, 0), true) + Cell(RowFigure(rt.estimate, 1), true) +
                Cell(RowFigure(e.estimate, 1), true) + ReasonCell(shown) + "</tr>\n";
    }
    return html + "</table>\n";
}

// Which blocks the priming figures come from, and what --no-practice leaves.
std::string PrimingNote(const ReportInput& input) {
    // The text has a fixed start and end, with a middle part that depends on whether practice
    // blocks were left out.
    std::string note =
        "<p class=\"note\">Each participant's effect is the run's pooled priming effect (median "
        "without minus median with the masked face) over the blocks named, for the relation, "
        "face duration and face-frame level; conditions that run the same design are pooled. "
        "Blocks 1 and 5 are practice blocks: their introduction tells the participant so "
        "(\"&#248;velsesblokk\"); in every condition they are the only Left-right blocks with 80 "
        "ms faces. ";
    if (input.study.rules.leavePracticeOut) {
        std::string lost;
        for (const StudyGroup& group : input.study.groups) {
            // A group is named as lost when it has a reason and not a single effect; one that
            // still has some effects is not listed, even if it carries a reason.
            if (!group.notEstimable.empty() && group.effects.empty()) {
                lost += (lost.empty() ? "" : ", ") + GroupName(group);
            }
        }
        // With no group lost the sentence simply ends; otherwise the names follow, and the text
        // adds that the tests built on those groups are gone too.
        note += "<b>--no-practice</b> leaves them out" +
                (lost.empty() ? std::string(". ")
                              : "; not estimable without them: " + lost +
                                    ", and their omnibus test and comparison. ");
    } else {
        // Practice blocks are in the figures here, so the note tells the reader what the option
        // would take away.
        note +=
            "<code>--no-practice</code> leaves them out, and with them every figure of the "
            "faces only they show. ";
    }
    return note +
           "The t interval and test are over participants, Holm-adjusted over the relations of "
           "one face duration and level; the bootstrap resamples participants and is given for "
           "10 participants or more.</p>\n";
}

}  // namespace

// Puts the parts in reading order: the rules and what they left out come first, so that the
// figures after them are read with that in mind. The tables are built from input.studyRows, but
// the forest plots from the study figures and the runs directly, so all of these must come from
// the same analysis for the page to agree with itself.
std::string StudySection(const ReportInput& input) {
    const StudyFigures& study = input.study;
    std::string html = "<section class=\"study\" id=\"study\">\n<h2>Across participants</h2>\n" +
                       StudyRules(input);
    html += "<h3>Priming by the masked face</h3>\n" + PrimingNote(input) + PrimingStudyTable(input);
    html += "<h3>Relation within each face duration</h3>\n" + RelationTables(input);
    html += "<h3>Awareness: were the masked faces seen?</h3>\n" + AwarenessTable(input);
    // No heading is written here, because CellTable brings its own or returns nothing at all.
    html += CellTable(input);
    html +=
        "<h3>Priming effect per run</h3>\n<p class=\"note\">One row per run: its effect "
        "(a dot, hollow for an incomplete run) and its 95 % bootstrap interval (a line in the "
        "colour of the run's condition, ending in an arrowhead where it goes on beyond the "
        "common scale); below, the group's mean with its 95 % t interval.</p>\n" +
        ForestPlots(study, input.runs);
    return html + "</section>\n";
}

}  // namespace results_tool::page
