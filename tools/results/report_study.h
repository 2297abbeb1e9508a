// The figures across participants: which runs enter them and why the others
// do not, the priming effect per design family and relation over the runs'
// own effects, the comparisons between the groups of participants that the
// conditions make, and awareness of the masked faces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report_measures.h"
#include "report_stats.h"

namespace results_tool {

// Why a run stays out of the figures across participants; empty: it enters.
struct StudyEntry {
    bool enters = false;
    std::vector<Flag> leftOutBecause;
};

// A design family (face duration) and relation: the participants whose runs
// had it, one effect each (the run's pooled priming effect, ms).
struct StudyGroup {
    Relation relation = Relation::same;
    uint32_t faceDuration = 0;
    std::vector<uint32_t> conditions;   // that gave it, in order
    std::vector<size_t> runs;           // indexes into the report's runs
    std::vector<double> effects;        // at the same places
    std::optional<TTest> test;          // mean against 0, dz
    std::optional<Interval> bootstrap;  // of the mean, over participants
};

// Two groups of one face duration: different participants, so Welch's test.
struct StudyComparison {
    size_t first = 0;  // indexes into the groups
    size_t second = 0;
    std::optional<TTest> test;  // mean of first minus mean of second
};

struct AwarenessFigures {
    std::vector<size_t> runs;
    std::vector<double> dPrimes;
    std::optional<TTest> test;
    std::optional<Interval> bootstrap;
    // Runs whose own recognition share is above one half with a two-sided
    // binomial p below 0.05.
    uint32_t aboveChance = 0;
    uint32_t withRecognition = 0;  // runs with a Recognition response
};

struct StudyFigures {
    ExclusionRules rules;
    std::vector<StudyEntry> entries;  // one per run of the report
    size_t entered = 0;
    std::vector<StudyGroup> groups;  // longest face duration first, then same, opposite, neutral
    std::vector<StudyComparison> comparisons;
    AwarenessFigures awareness;
    // Over every run: first reaction times outside the bounds, and the
    // correct ones among them that left the medians.
    uint32_t rtTooFast = 0;
    uint32_t rtTooSlow = 0;
    uint32_t correctOutsideBounds = 0;
};

// The runs are those the copy rule counts (run_copies.h): a copy set aside
// never reaches them, so no participant counts twice.
StudyFigures MeasureStudy(const std::vector<RunFigures>& runs, const ExclusionRules& rules);

}  // namespace results_tool
