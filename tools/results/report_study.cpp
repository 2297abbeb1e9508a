/*
 * Turns the figures of single runs into figures across participants: one pass over the runs, then
 * the steps that need complete groups. Each run gets an entry saying whether it enters; one that
 * does adds its pooled effects to groups kept by relation and face duration, and its recognition
 * figures to awareness. The groups are then sorted, tested against zero and compared in pairs.
 * Entries, groups and awareness refer to runs by their position in the input, so the caller must
 * keep that order.
 */
#include "report_study.h"

#include <algorithm>

namespace results_tool {

namespace {

int RelationOrder(Relation relation) {
    return static_cast<int>(relation);
}

// An empty result means the run enters: MeasureStudy treats a warning here like a grave flag, and
// either keeps the run out.
std::vector<Flag> ReasonsToLeaveOut(const RunFigures& run, const ExclusionRules& rules) {
    std::vector<Flag> reasons;
    // Damage, or a copy of the run that differs from this record, so that
    // neither can be trusted to be the run.
    if (!run.check.problems.empty()) {
        reasons.push_back({FlagWeight::grave, "the record has problems"});
    }
    // An interrupted run gets this one reason and not a block count as well; keepIncompleteRuns
    // switches off both.
    if (!rules.keepIncompleteRuns && run.check.progress.interrupted) {
        reasons.push_back({FlagWeight::grave, "interrupted"});
    } else if (!rules.keepIncompleteRuns && IncompleteRun(run)) {
        reasons.push_back({FlagWeight::warning,
                           std::to_string(run.check.blocksCompleted) + " of 12 blocks completed"});
    }
    if (run.lowAccuracy) {
        reasons.push_back({FlagWeight::warning, "Left-right accuracy below the minimum"});
    }
    return reasons;
}

// The reference points into the vector, so it holds only until a later call adds a group.
StudyGroup& GroupFor(std::vector<StudyGroup>& groups, const PoolFigures& pool) {
    for (StudyGroup& group : groups) {
        if (group.relation == pool.relation && group.faceDuration == pool.faceDuration) {
            return group;
        }
    }
    groups.push_back({});
    groups.back().relation = pool.relation;
    groups.back().faceDuration = pool.faceDuration;
    return groups.back();
}

}  // namespace

StudyFigures MeasureStudy(const std::vector<RunFigures>& runs, const ExclusionRules& rules) {
    StudyFigures study;
    study.rules = rules;
    for (size_t i = 0; i < runs.size(); ++i) {
        const RunFigures& run = runs[i];
        // Counted before the run is judged, so runs left out are in these totals too.
        for (const BlockFigures& block : run.blocks) {
            study.rtTooFast += block.rtTooFast;
            study.rtTooSlow += block.rtTooSlow;
            study.correctOutsideBounds += block.correctOutsideBounds;
        }
        StudyEntry entry;
        entry.leftOutBecause = ReasonsToLeaveOut(run, rules);
        entry.enters = entry.leftOutBecause.empty();
        study.entries.push_back(entry);
        if (!entry.enters) {
            continue;
        }
        ++study.entered;
        for (const PoolFigures& pool : run.pools) {
            if (!pool.priming.effect) {
                continue;
            }
            StudyGroup& group = GroupFor(study.groups, pool);
            group.runs.push_back(i);
            group.effects.push_back(*pool.priming.effect);
            const uint32_t condition = run.record.record.condition;
            if (std::find(group.conditions.begin(), group.conditions.end(), condition) ==
                group.conditions.end()) {
                group.conditions.push_back(condition);
            }
        }
        const RecognitionFigures& g = run.recognition;
        if (g.answered > 0) {
            ++study.awareness.withRecognition;
            // Both limits are strict: a share of exactly 0.5 or a p of exactly 0.05 does not
            // count.
            study.awareness.aboveChance += *g.share > 0.5 && g.binomialP < 0.05 ? 1 : 0;
        }
        if (g.dPrime) {
            study.awareness.runs.push_back(i);
            study.awareness.dPrimes.push_back(*g.dPrime);
        }
    }
    // Must come before the comparisons, which store positions in this order.
    std::sort(study.groups.begin(), study.groups.end(),
              [](const StudyGroup& a, const StudyGroup& b) {
                  if (a.faceDuration != b.faceDuration) {
                      return a.faceDuration > b.faceDuration;
                  }
                  return RelationOrder(a.relation) < RelationOrder(b.relation);
              });
    for (StudyGroup& group : study.groups) {
        std::sort(group.conditions.begin(), group.conditions.end());
        group.test = OneSampleTTest(group.effects);
        group.bootstrap = BootstrapMean95(group.effects);
    }
    for (size_t a = 0; a < study.groups.size(); ++a) {
        // Starting at a + 1 gives each pair once: three groups of one duration make (0,1), (0,2)
        // and (1,2).
        for (size_t b = a + 1; b < study.groups.size(); ++b) {
            if (study.groups[a].faceDuration == study.groups[b].faceDuration) {
                study.comparisons.push_back(
                    {a, b, WelchTTest(study.groups[a].effects, study.groups[b].effects)});
            }
        }
    }
    study.awareness.test = OneSampleTTest(study.awareness.dPrimes);
    study.awareness.bootstrap = BootstrapMean95(study.awareness.dPrimes);
    return study;
}

}  // namespace results_tool
