// The figures across participants: which runs enter them and why the others
// do not; the priming effect by face duration, relation and (where the design
// varies it) face-frame level over the runs' own effects; an omnibus test of
// relation within each duration with the pairwise comparisons, Holm-adjusted;
// awareness of the masked faces by face duration and face-frame level; the
// cell means; and what the rules left out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/report_measures.h"
#include "report/report_stats.h"

namespace results_tool {

// Why a run stays out of the figures across participants; empty: it enters.
struct StudyEntry {
    bool enters = false;
    std::vector<Flag> leftOutBecause;
};

// A design family (face duration), relation and face-frame level: the
// participants whose runs had it, one effect each (the run's pooled priming
// effect, ms).
struct StudyGroup {
    Relation relation = Relation::same;
    uint32_t faceDuration = 0;
    uint32_t facesShown = 0;            // 0: every face-frame level pooled
    std::vector<uint32_t> positions;    // the blocks the effects come from
    std::vector<uint32_t> conditions;   // that gave it, in order
    std::vector<size_t> runs;           // indexes into the report's runs
    std::vector<double> effects;        // at the same places
    std::optional<TTest> test;          // mean against 0, dz
    std::optional<Interval> bootstrap;  // of the mean, over participants
    std::optional<double> pAdjusted;    // Holm, over the relations of its level
    // Why the group has no figure at all, when the rules leave it no block.
    std::string notEstimable;
};

// Two groups of one face duration and level: different participants, so
// Welch's test; Holm's adjustment over the pairs of that level.
struct StudyComparison {
    size_t first = 0;  // indexes into the groups
    size_t second = 0;
    std::optional<TTest> test;  // mean of first minus mean of second
    std::optional<double> pAdjusted;
};

// The omnibus test of relation at one face duration and level: Welch's
// one-way analysis of variance over the relations' groups (each participant
// in one relation, by condition).
struct RelationOmnibus {
    uint32_t faceDuration = 0;
    uint32_t facesShown = 0;
    std::vector<size_t> groups;
    WelchAnova anova;
    std::optional<double> pAdjusted;  // Holm, over the omnibus tests
};

// Awareness at one face duration, or one face-frame level of it.
struct AwarenessFigures {
    uint32_t faceDuration = 0;
    uint32_t facesShown = 0;  // 0: the duration's blocks pooled
    std::vector<uint32_t> positions;
    std::vector<size_t> runs;
    std::vector<double> dPrimes;
    std::optional<TTest> test;
    std::optional<Interval> bootstrap;
    std::optional<double> pAdjusted;  // Holm, over the awareness tests
    // Runs whose own recognition share is above one half with a two-sided
    // binomial p below 0.05, and the share that guessing alone would give
    // them by the exact binomial law of each run's trials.
    uint32_t aboveChance = 0;
    uint32_t withRecognition = 0;  // runs with a Recognition response
    double aboveChanceByGuessing = 0;
    std::optional<double> aboveChanceP;  // exact, one-sided: more than guessing gives
    std::optional<double> aboveChancePAdjusted;
    // Runs with every positive face called positive and no negative one
    // (perfect hit and false-alarm rates, d' set by the correction), and the
    // reverse.
    uint32_t atCeiling = 0;
    uint32_t atFloor = 0;
};

// The mean over participants of one cell of the design: a condition's
// Left-right blocks of one face duration and level, trials with or without
// the masked face.
struct StudyCell {
    uint32_t condition = 0;
    uint32_t faceDuration = 0;
    uint32_t facesShown = 0;
    Relation relation = Relation::same;
    bool withFace = false;
    std::vector<uint32_t> positions;
    std::vector<double> medianRts;   // each participant's median correct RT
    std::vector<double> errorRates;  // each participant's share of wrong first responses
    uint32_t participants = 0;       // runs with the cell's blocks
};

// First responses of the runs analysed in the blocks the priming figures use,
// and those the rules left out of the medians.
struct TrialExclusions {
    uint32_t answered = 0;
    uint32_t wrong = 0;
    uint32_t rtTooFast = 0;
    uint32_t rtTooSlow = 0;
    uint32_t correctOutsideBounds = 0;
};

struct StudyFigures {
    ExclusionRules rules;
    std::vector<StudyEntry> entries;  // one per run of the report
    size_t entered = 0;
    // Longest face duration first, then every level pooled before each level
    // (most frames first), then same, opposite, neutral.
    std::vector<StudyGroup> groups;
    std::vector<StudyComparison> comparisons;
    std::vector<RelationOmnibus> omnibus;
    std::vector<AwarenessFigures> awareness;  // longest face duration first
    std::vector<StudyCell> cells;
    TrialExclusions trials;
};

// The runs are those the copy rule counts (run_copies.h): a copy set aside
// never reaches them, so no participant counts twice.
StudyFigures MeasureStudy(const std::vector<RunFigures>& runs, const ExclusionRules& rules);

// "blocks 1, 5 (practice)": the block positions a figure comes from.
std::string BlocksText(const std::vector<uint32_t>& positions);

// Why the bootstrap over these participants is not given; empty when it is.
std::string WhyNoBootstrap(size_t participants);

}  // namespace results_tool
