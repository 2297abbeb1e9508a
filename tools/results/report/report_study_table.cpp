/*
 * Flattens the figures across participants into a list of rows, one figure to a row, and writes
 * such rows as CSV text. StudyRows runs five builders in a fixed order (priming, relation tests,
 * awareness, cells, exclusions), and each appends to the same vector. The builders read the
 * StudyFigures without changing them; the p values are copied from there, while means, differences
 * of means and percentages are worked out here. A cell that can't be filled stays empty, and
 * Reasons gathers the explanation for the row's last column. StudyCsv takes its header from
 * StudyColumns and lists a row's values by position, so the two orders have to match.
 */
#include "report/report_study_table.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/csv_cells.h"

namespace results_tool {

namespace {

std::string Number(uint32_t value) {
    return std::to_string(value);
}

// Zero stands for every level pooled, so it is written as a word and can't be read as a count of
// frames.
std::string FramesText(uint32_t facesShown) {
    return facesShown == 0 ? "all" : Number(facesShown);
}

// 17 and 1 give "17 ms, 1 face frame"; 17 and 0 give "17 ms, every face-frame level". The builders
// use this text in the family names as well as the labels, so a change of wording here also
// renames the families.
std::string DurationLevel(uint32_t faceDuration, uint32_t facesShown) {
    std::string text = Number(faceDuration) + " ms";
    if (facesShown == 0) {
        return text + ", every face-frame level";
    }
    return text + ", " + Number(facesShown) + (facesShown == 1 ? " face frame" : " face frames");
}

// Keeps the order and any repeats it is given; an empty list gives an empty text.
std::string ConditionList(const std::vector<uint32_t>& conditions) {
    std::string text;
    for (uint32_t c : conditions) {
        text += (text.empty() ? "" : ", ") + Number(c);
    }
    return text;
}

// The reasons of a row's empty cells, what first: "test, bootstrap: one
// participant" when the two share a reason.
class Reasons {
  public:
    // An empty reason is dropped, so a caller can pass a notComputed text without first checking
    // whether the test succeeded. Reasons are matched by their exact text.
    void Add(const std::string& what, const std::string& reason) {
        if (reason.empty()) {
            return;
        }
        for (auto& [names, r] : reasons_) {
            if (r == reason) {
                // The binding is a reference into the vector, so this extends the stored entry in
                // place and the entry keeps its position.
                names += ", " + what;
                return;
            }
        }
        reasons_.push_back({what, reason});
    }
    // Joins the entries in the order their reasons were first added, for example "test: A;
    // bootstrap: B". With nothing added the text is empty, which leaves the row's not_computed
    // cell empty too.
    std::string Text() const {
        std::string text;
        for (const auto& [names, reason] : reasons_) {
            text += (text.empty() ? "" : "; ") + names + ": " + reason;
        }
        return text;
    }

  private:
    // Each pair holds the joined names of the cells first and the reason they share second. A
    // vector keeps the order of adding, which a map keyed by reason would lose.
    std::vector<std::pair<std::string, std::string>> reasons_;
};

// The mean over participants with its t test and bootstrap, or the reasons
// they are missing.
void FillTest(StudyRow& row, const std::vector<double>& values, const std::optional<TTest>& test,
              const std::optional<Interval>& bootstrap, const std::optional<double>& pAdjusted,
              Reasons& reasons) {
    // Set before the early return below, so a group without participants still shows 0 and not an
    // empty cell.
    row.n = static_cast<double>(values.size());
    row.estimate = Mean(values);
    // Without a mean there can be neither test nor interval, so one reason covers the whole row
    // and the separate test and bootstrap reasons are not added.
    if (!row.estimate) {
        reasons.Add("estimate", kNoParticipants);
        return;
    }
    // A test can be present and still carry no interval; it then counts as not computed and none
    // of its values are copied, so the cells from statistic to effect size are filled together or
    // not at all.
    if (test && test->interval) {
        row.ciLow = test->interval->low;
        row.ciHigh = test->interval->high;
        row.statistic = test->t;
        row.df = test->degreesOfFreedom;
        row.p = test->p;
        row.pAdjusted = pAdjusted;
        row.effectSize = test->effectSize;
    } else {
        // A test that was tried explains itself; for one that is absent the reason is derived from
        // the values.
        reasons.Add("test", test ? test->notComputed : WhyNoTTest(values));
    }
    if (bootstrap) {
        row.bootLow = bootstrap->low;
        row.bootHigh = bootstrap->high;
    } else {
        // The bootstrap is judged apart from the test, so a row can have t test figures and still
        // lack this interval, with the reason depending on the number of participants.
        reasons.Add("bootstrap", WhyNoBootstrap(values.size()));
    }
}

// One row per group, in the order of study.groups. FillTest does the work unless the rules left
// the group no block.
void AddPriming(std::vector<StudyRow>& rows, const StudyFigures& study) {
    for (const StudyGroup& g : study.groups) {
        StudyRow row;
        row.measure = "priming";
        row.label = std::string(RelationName(g.relation)) + ", " +
                    DurationLevel(g.faceDuration, g.facesShown);
        // The family names duration and level but not relation, because Holm's adjustment runs
        // over the relations within one level.
        row.family = "priming against 0, " + DurationLevel(g.faceDuration, g.facesShown);
        row.faceMs = Number(g.faceDuration);
        row.relation = RelationName(g.relation);
        row.faceFrames = FramesText(g.facesShown);
        row.blocks = BlocksText(g.positions);
        row.conditions = ConditionList(g.conditions);
        row.unit = "ms";
        row.statisticName = "t";
        row.effectSizeName = "dz";
        Reasons reasons;
        // The group's own reason is used only when there are no effects. It replaces the general
        // "no participants" reason FillTest would give, and since FillTest is skipped, n has to be
        // set to 0 here.
        if (!g.notEstimable.empty() && g.effects.empty()) {
            reasons.Add("estimate", g.notEstimable);
            row.n = 0;
        } else {
            FillTest(row, g.effects, g.test, g.bootstrap, g.pAdjusted, reasons);
        }
        row.notComputed = reasons.Text();
        rows.push_back(row);
    }
}

// Writes the omnibus rows first and the pairwise rows after them. Both refer to groups by index
// into study.groups, so that vector must keep the order it had when the tests were made.
void AddRelationTests(std::vector<StudyRow>& rows, const StudyFigures& study) {
    for (const RelationOmnibus& o : study.omnibus) {
        StudyRow row;
        row.measure = "relation_omnibus";
        row.label = "relation, " + DurationLevel(o.faceDuration, o.facesShown) +
                    ": Welch's one-way analysis of variance";
        row.family = "relation omnibus";
        row.faceMs = Number(o.faceDuration);
        row.relation = "all";
        row.faceFrames = FramesText(o.facesShown);
        std::vector<uint32_t> positions;
        std::vector<uint32_t> conditions;
        double n = 0;
        // Gathers blocks, conditions and participants over the relations compared. The
        // participants can simply be added up because each one belongs to a single relation.
        for (size_t g : o.groups) {
            positions.insert(positions.end(), study.groups[g].positions.begin(),
                             study.groups[g].positions.end());
            conditions.insert(conditions.end(), study.groups[g].conditions.begin(),
                              study.groups[g].conditions.end());
            n += static_cast<double>(study.groups[g].effects.size());
        }
        // Relations can share block positions, so repeats are removed; std::unique drops only
        // adjacent equals, hence the sort first. Positions 2, 3 and 2, 3 become 2, 3.
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        // Sorted but not thinned out: this relies on a condition belonging to one relation only,
        // as a condition found in two groups would be listed twice.
        std::sort(conditions.begin(), conditions.end());
        row.blocks = BlocksText(positions);
        row.conditions = ConditionList(conditions);
        row.n = n;
        row.statisticName = "F";
        row.effectSizeName = "eta2";
        // The estimate and unit stay empty for an omnibus test, since a comparison of several
        // means has no single difference to report.
        row.statistic = o.anova.f;
        row.df = o.anova.df1;
        row.df2 = o.anova.df2;
        row.p = o.anova.p;
        row.pAdjusted = o.pAdjusted;
        row.effectSize = o.anova.etaSquared;
        Reasons reasons;
        // When the analysis succeeded this text is empty and Add ignores it, so no check is needed
        // here.
        reasons.Add("test", o.anova.notComputed);
        row.notComputed = reasons.Text();
        rows.push_back(row);
    }
    for (const StudyComparison& c : study.comparisons) {
        const StudyGroup& a = study.groups[c.first];
        const StudyGroup& b = study.groups[c.second];
        StudyRow row;
        row.measure = "relation_pair";
        // The order of the names gives the sign of the estimate. With means of 12 ms for the first
        // and 5 ms for the second, the row reads first minus second, 7 ms.
        row.relation = std::string(RelationName(a.relation)) + " - " + RelationName(b.relation);
        row.label = row.relation + ", " + DurationLevel(a.faceDuration, a.facesShown);
        row.family = "relation pairs, " + DurationLevel(a.faceDuration, a.facesShown);
        row.faceMs = Number(a.faceDuration);
        row.faceFrames = FramesText(a.facesShown);
        std::vector<uint32_t> positions = a.positions;
        positions.insert(positions.end(), b.positions.begin(), b.positions.end());
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        row.blocks = BlocksText(positions);
        // Unlike the blocks, the conditions of the two sides are kept apart by the slash, in the
        // same order as the relation names.
        row.conditions = ConditionList(a.conditions) + " / " + ConditionList(b.conditions);
        row.n = static_cast<double>(a.effects.size() + b.effects.size());
        row.unit = "ms";
        row.statisticName = "Welch t";
        row.effectSizeName = "d";
        Reasons reasons;
        const std::optional<double> meanA = Mean(a.effects);
        const std::optional<double> meanB = Mean(b.effects);
        if (meanA && meanB) {
            row.estimate = *meanA - *meanB;
        } else {
            // Names the relation that has no participants. If the first has a mean, the second
            // must be the one missing; if both are missing, only the first is named.
            reasons.Add("estimate", std::string(RelationName(meanA ? b.relation : a.relation)) +
                                        ": " + kNoParticipants);
        }
        if (c.test && c.test->interval) {
            row.ciLow = c.test->interval->low;
            row.ciHigh = c.test->interval->high;
            row.statistic = c.test->t;
            row.df = c.test->degreesOfFreedom;
            row.p = c.test->p;
            row.pAdjusted = c.pAdjusted;
            row.effectSize = c.test->effectSize;
        } else if (row.estimate) {
            // Reached only when both means exist, since otherwise the missing estimate already
            // explains the row. A test that was tried gives its own reason. Otherwise the first
            // group is named if it has fewer than two participants, and the second if not: sizes 1
            // and 8 name the first, sizes 8 and 1 the second.
            const std::string whyA = WhyNoTTest(a.effects);
            const std::string whyB = WhyNoTTest(b.effects);
            reasons.Add("test", c.test ? c.test->notComputed
                                : a.effects.size() < 2
                                    ? std::string(RelationName(a.relation)) + ": " + whyA
                                    : std::string(RelationName(b.relation)) + ": " + whyB);
        }
        row.notComputed = reasons.Text();
        rows.push_back(row);
    }
}

// Each entry gives three rows: the mean d', the share at ceiling and the share above chance. The
// second is made by copying the first and the third by copying the second, so each step must
// overwrite or clear what no longer applies.
void AddAwareness(std::vector<StudyRow>& rows, const StudyFigures& study) {
    for (const AwarenessFigures& a : study.awareness) {
        StudyRow row;
        row.measure = "awareness";
        row.label = "d' in the Recognition blocks, " + DurationLevel(a.faceDuration, a.facesShown);
        row.family = "awareness against 0";
        row.faceMs = Number(a.faceDuration);
        row.faceFrames = FramesText(a.facesShown);
        row.blocks = BlocksText(a.positions);
        row.unit = "d'";
        row.statisticName = "t";
        row.effectSizeName = "dz";
        // Sets two decimals for d'; the copy below sets one for percentages. StudyCsv doesn't use
        // this field, as it writes by significant digits.
        row.decimals = 2;
        Reasons reasons;
        FillTest(row, a.dPrimes, a.test, a.bootstrap, a.pAdjusted, reasons);
        row.notComputed = reasons.Text();
        rows.push_back(row);

        // The copy keeps the duration, level and blocks, which hold for all three rows. A test
        // field added to the d' row must also be cleared below, or its value would appear beside a
        // percentage.
        StudyRow ceiling = row;
        ceiling.measure = "awareness_ceiling";
        ceiling.label = "participants at ceiling (every face recognised), " +
                        DurationLevel(a.faceDuration, a.facesShown);
        // There is no test in this row, so it belongs to no family of adjusted p values.
        ceiling.family.clear();
        ceiling.unit = "%";
        ceiling.statisticName.clear();
        ceiling.effectSizeName.clear();
        ceiling.decimals = 1;
        ceiling.ciLow = ceiling.ciHigh = ceiling.bootLow = ceiling.bootHigh = std::nullopt;
        ceiling.statistic = ceiling.df = ceiling.p = ceiling.pAdjusted = std::nullopt;
        ceiling.effectSize = std::nullopt;
        ceiling.n = static_cast<double>(a.dPrimes.size());
        ceiling.count = a.atCeiling;
        Reasons none;
        if (a.dPrimes.empty()) {
            ceiling.estimate = std::nullopt;
            none.Add("estimate", kNoParticipants);
        } else {
            // The share is taken over the participants with a d' value: 3 of 24 gives 12.5 per
            // cent.
            ceiling.estimate = 100.0 * a.atCeiling / static_cast<double>(a.dPrimes.size());
        }
        ceiling.notComputed = none.Text();
        rows.push_back(ceiling);

        // Copied from the ceiling row because its test and interval cells are already empty. The
        // ceiling's estimate comes along too, so both branches below replace it.
        StudyRow above = ceiling;
        above.measure = "awareness_above_chance";
        above.label = "participants above chance on their own, " +
                      DurationLevel(a.faceDuration, a.facesShown);
        above.family = "above chance";
        // The denominator changes here from participants with a d' to runs with a Recognition
        // response, and the two counts can differ.
        above.n = a.withRecognition;
        above.count = a.aboveChance;
        above.statisticName = "count";
        Reasons aboveReasons;
        if (a.withRecognition == 0) {
            above.estimate = std::nullopt;
            aboveReasons.Add("estimate, test", kNoParticipants);
        } else {
            // With 5 of 20 runs above chance the estimate is 25. The guessing share is kept as a
            // fraction, so 0.03 becomes a chance rate of 3, on the same scale as the estimate.
            above.estimate = 100.0 * a.aboveChance / a.withRecognition;
            above.chanceRate = 100.0 * a.aboveChanceByGuessing;
            // The count is itself the statistic of the exact binomial test, so it stands in both
            // the count and the statistic cells.
            above.statistic = a.aboveChance;
            above.p = a.aboveChanceP;
            above.pAdjusted = a.aboveChancePAdjusted;
        }
        above.notComputed = aboveReasons.Text();
        rows.push_back(above);
    }
}

// Each cell gives a reaction time row followed by an error rate row.
void AddCells(std::vector<StudyRow>& rows, const StudyFigures& study) {
    for (const StudyCell& c : study.cells) {
        StudyRow row;
        row.measure = "cell_rt";
        row.condition = Number(c.condition);
        row.faceMs = Number(c.faceDuration);
        row.relation = RelationName(c.relation);
        row.faceFrames = FramesText(c.facesShown);
        row.face = c.withFace ? "with" : "without";
        row.blocks = BlocksText(c.positions);
        // The label is built from the row's own condition, relation and face, so those must be set
        // before this line.
        row.label = "condition " + row.condition + ", " + row.relation + ", " +
                    DurationLevel(c.faceDuration, c.facesShown) + ", " + row.face + " masked face";
        row.unit = "ms";
        // Counts the medians there are and not c.participants, so n is the number of values behind
        // the mean.
        row.n = static_cast<double>(c.medianRts.size());
        row.estimate = Mean(c.medianRts);
        Reasons reasons;
        if (!row.estimate) {
            reasons.Add("estimate", "no correct trials in this cell");
        }
        row.notComputed = reasons.Text();
        rows.push_back(row);
        // The copy shares the cell's description, label included; measure, unit, n, estimate and
        // not_computed are all replaced below. The two rows can differ in n, because the medians
        // need correct responses and the error rates only answered trials.
        StudyRow errors = row;
        errors.measure = "cell_error_rate";
        errors.unit = "%";
        errors.n = static_cast<double>(c.errorRates.size());
        errors.estimate = Mean(c.errorRates);
        // The mean is a share from 0 to 1, turned into per cent only if it exists: 0.04 becomes 4.
        if (errors.estimate) {
            *errors.estimate *= 100;
        }
        Reasons errorReasons;
        if (!errors.estimate) {
            errorReasons.Add("estimate", "no trial answered in this cell");
        }
        errors.notComputed = errorReasons.Text();
        rows.push_back(errors);
    }
}

// Gives the runs analysed, then the runs left out by reason, then the trials by kind. These rows
// have no family or test.
void AddExclusions(std::vector<StudyRow>& rows, const StudyFigures& study) {
    // Fills in the count, the denominator and their percentage. The parameters are doubles, so
    // integer counts aren't cut off in the division, and a denominator of zero gives a reason in
    // place of an estimate. The row's measure and label are left to the caller.
    const auto share = [](StudyRow& row, double part, double whole) {
        row.count = part;
        row.n = whole;
        row.unit = "%";
        Reasons reasons;
        if (whole > 0) {
            row.estimate = 100 * part / whole;
        } else {
            reasons.Add("estimate", "nothing to count in");
        }
        row.notComputed = reasons.Text();
    };
    const double runs = static_cast<double>(study.entries.size());
    StudyRow analysed;
    analysed.measure = "runs_analysed";
    analysed.label = "runs in the figures across participants";
    share(analysed, static_cast<double>(study.entered), runs);
    rows.push_back(analysed);
    // Being ordered by its key, the map puts the rows in alphabetical order of the reason,
    // whatever the order of the runs.
    std::map<std::string, size_t> reasons;
    for (const StudyEntry& entry : study.entries) {
        for (const Flag& reason : entry.leftOutBecause) {
            // Counts flags by their text, so a run with two different reasons adds to two rows. If
            // 2 of 20 runs each have the same two reasons, both rows show 10 per cent though only
            // 2 runs are out; the rows can't be added up to a number of runs.
            ++reasons[reason.text];
        }
    }
    for (const auto& [reason, count] : reasons) {
        StudyRow row;
        row.measure = "runs_left_out";
        row.label = reason;
        share(row, static_cast<double>(count), runs);
        rows.push_back(row);
    }
    const TrialExclusions& t = study.trials;
    const ExclusionRules& rules = study.rules;
    // The label names the blocks counted, so it follows the rule on practice blocks.
    const std::string blocks =
        rules.leavePracticeOut ? "Left-right blocks but the practice blocks" : "Left-right blocks";
    const struct {
        const char* measure;
        std::string label;
        uint32_t count;
    } trials[] = {
        {"trials_wrong", "wrong first responses", t.wrong},
        {"trials_too_fast", "first reaction times under " + Number(rules.fastestRt) + " ms",
         t.rtTooFast},
        {"trials_too_slow", "first reaction times over " + Number(rules.slowestRt) + " ms",
         t.rtTooSlow},
        {"trials_correct_left_out", "correct first responses left out of the medians by the bounds",
         t.correctOutsideBounds},
    };
    // All four kinds are shares of the same total, the first responses answered in the runs
    // analysed, and the labels say so.
    for (const auto& trial : trials) {
        StudyRow row;
        row.measure = trial.measure;
        row.label = trial.label + " (of the first responses of the runs analysed, " + blocks + ")";
        share(row, trial.count, t.answered);
        rows.push_back(row);
    }
}

// An absent value becomes an empty cell, so it stays distinct from a computed 0. The digits are
// significant digits, not decimals: 12.3456789 gives 12.3457, and at four digits 0.00001234 gives
// 1.234e-05, so small p values don't round to 0.
std::string Significant(const std::optional<double>& value, int digits = 6) {
    if (!value) {
        return "";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, *value);
    return text;
}

}  // namespace

// The order of these calls is the order of the rows in the result.
std::vector<StudyRow> StudyRows(const StudyFigures& study) {
    std::vector<StudyRow> rows;
    AddPriming(rows, study);
    AddRelationTests(rows, study);
    AddAwareness(rows, study);
    AddCells(rows, study);
    AddExclusions(rows, study);
    return rows;
}

// Identifies a row by its place in the design and not by its values, for example
// "priming/17/same/all///". Rows for runs left out have all those parts empty and differ only by
// reason, so for them the label is added at the end.
std::string StudyRowKey(const StudyRow& row) {
    return row.measure + "/" + row.faceMs + "/" + row.relation + "/" + row.faceFrames + "/" +
           row.condition + "/" + row.face + "/" +
           (row.measure.rfind("runs_left_out", 0) == 0 ? row.label : "");
}

// Describes the CSV's columns in the order they are written. A measure, unit or statistic name
// newly used by a builder needs its entry among the listed values here as well.
std::vector<ColumnInfo> StudyColumns() {
    const std::string test = "the test is not computed (see not_computed)";
    // Each entry gives the column's name, its meaning, its unit, the fixed values it can take with
    // their meanings, and last what an empty cell means.
    return {
        {"measure",
         "what the row is",
         "",
         {{"priming", "", "the mean priming effect over participants, tested against 0"},
          {"relation_omnibus", "", "Welch's one-way analysis of variance of relation"},
          {"relation_pair", "", "two relations compared, Welch's t test"},
          {"awareness", "", "the mean recognition d' over participants, tested against 0"},
          {"awareness_ceiling", "", "the share of participants with perfect recognition"},
          {"awareness_above_chance", "",
           "the share of participants above chance on their own, tested against guessing"},
          {"cell_rt", "", "the mean over participants of their median correct reaction time"},
          {"cell_error_rate", "",
           "the mean over participants of their share of wrong first responses"},
          {"runs_analysed", "", "runs in the figures across participants"},
          {"runs_left_out", "", "runs left out, by reason (a run may have more than one)"},
          {"trials_wrong", "", "wrong first responses"},
          {"trials_too_fast", "", "first reaction times under the lower bound"},
          {"trials_too_slow", "", "first reaction times over the upper bound"},
          {"trials_correct_left_out", "", "correct first responses left out of the medians"}},
         ""},
        {"label", "the row in words, as the page names it", "", {}, ""},
        {"family",
         "the tests over which p_adjusted is adjusted (Holm)",
         "",
         {},
         "rows without a test"},
        {"face_ms", "the masked face's duration", "ms", {}, "exclusion rows"},
        {"relation",
         "the masked face's relation to the prompt; for relation_pair the two compared, first "
         "minus second",
         "",
         {{"same", "", "the same expression as the prompt"},
          {"opposite", "", "the opposite expression"},
          {"neutral", "", "a neutral face"},
          {"all", "", "every relation (relation_omnibus)"}},
         "awareness and exclusion rows"},
        {"face_frames",
         "the face frames per trial that show the face",
         "",
         {{"all", "", "every level of the duration pooled"}},
         "exclusion rows"},
        {"condition", "the condition (cell rows)", "", {}, "rows over conditions"},
        {"face",
         "trials with or without the masked face (cell rows)",
         "",
         {{"with", "", "the masked face shown"}, {"without", "", "no masked face"}},
         "other rows"},
        {"blocks",
         "the block positions the figure comes from; (practice) marks the practice blocks 1 and 5",
         "",
         {},
         "exclusion rows"},
        {"conditions",
         "the conditions whose participants enter the figure",
         "",
         {},
         "rows not by relation"},
        {"n",
         "participants in the figure (for trial exclusions: first responses counted in; for runs: "
         "runs read)",
         "",
         {},
         ""},
        {"count",
         "participants or trials counted (ceiling, above chance, exclusions)",
         "",
         {},
         "rows without a count"},
        {"estimate",
         "the figure: a mean over participants, a difference of means, or a share",
         "see unit",
         {},
         "not computed (see not_computed)"},
        {"unit",
         "the unit of estimate and its intervals",
         "",
         {{"ms", "", "milliseconds"}, {"d'", "", "d prime"}, {"%", "", "per cent"}},
         "tests without an estimate"},
        {"ci_low", "lower end of the 95 % t interval", "as estimate", {}, test},
        {"ci_high", "upper end of the 95 % t interval", "as estimate", {}, test},
        {"boot_low",
         "lower end of the 95 % percentile bootstrap interval over participants (10000 resamples, "
         "fixed seed)",
         "as estimate",
         {},
         "fewer than 10 participants, or no test (see not_computed)"},
        {"boot_high", "upper end of the bootstrap interval", "as estimate", {}, "as boot_low"},
        {"statistic_name",
         "the test statistic",
         "",
         {{"t", "", "one-sample t against 0"},
          {"Welch t", "", "Welch's t"},
          {"F", "", "Welch's F"},
          {"count", "", "participants above chance, exact binomial test against guessing"}},
         "rows without a test"},
        {"statistic", "the test statistic's value", "", {}, test},
        {"df", "degrees of freedom (for F, the numerator's)", "", {}, test},
        {"df2",
         "the denominator's degrees of freedom of F",
         "",
         {},
         "rows other than relation_omnibus"},
        {"p", "two-sided p (above chance: one-sided exact binomial p)", "", {}, test},
        {"p_adjusted",
         "p adjusted by Holm's method over the rows of the same family",
         "",
         {},
         test},
        {"effect_size_name",
         "the effect size",
         "",
         {{"dz", "", "mean / standard deviation"},
          {"d", "", "Cohen's d, pooled standard deviation"},
          {"eta2", "", "eta squared, ordinary sums of squares"}},
         "rows without a test"},
        {"effect_size", "the effect size's value", "", {}, test},
        {"chance_rate",
         "the share of participants guessing alone would place above chance, by the exact binomial "
         "law of each participant's trials",
         "%",
         {},
         "rows other than awareness_above_chance"},
        {"not_computed",
         "why the row's empty cells are empty, as \"test: no spread: every participant has the "
         "same value\"; test stands for ci_low to effect_size, bootstrap for boot_low and "
         "boot_high",
         "",
         {},
         "every figure computed"},
    };
}

// Writes a header and one line per row, every line ending in CR LF, the last included. With no
// rows the header still comes out.
std::string StudyCsv(const std::vector<StudyRow>& rows) {
    std::string csv;
    const std::vector<ColumnInfo> columns = StudyColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            csv += ',';
        }
        csv += CsvField(columns[i].name);
    }
    csv += "\r\n";
    for (const StudyRow& r : rows) {
        // Must list the values in the order of StudyColumns, as nothing here checks one against
        // the other. n and count get ten digits because six would turn a count such as 1234567
        // into 1.23457e+06; the p values get four.
        const std::vector<std::string> fields = {
            r.measure,
            r.label,
            r.family,
            r.faceMs,
            r.relation,
            r.faceFrames,
            r.condition,
            r.face,
            r.blocks,
            r.conditions,
            Significant(r.n, 10),
            Significant(r.count, 10),
            Significant(r.estimate),
            r.unit,
            Significant(r.ciLow),
            Significant(r.ciHigh),
            Significant(r.bootLow),
            Significant(r.bootHigh),
            r.statisticName,
            Significant(r.statistic),
            Significant(r.df),
            Significant(r.df2),
            Significant(r.p, 4),
            Significant(r.pAdjusted, 4),
            r.effectSizeName,
            Significant(r.effectSize),
            Significant(r.chanceRate),
            r.notComputed,
        };
        for (size_t i = 0; i < fields.size(); ++i) {
            // A label quotes a reason, which may quote a typed text: kept
            // text in a spreadsheet.
            if (i > 0) {
                csv += ',';
            }
            // Index 1 is the label column, so a column inserted before it means changing this
            // number.
            csv += i == 1 ? CsvTypedText(fields[i]) : CsvField(fields[i]);
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace results_tool
