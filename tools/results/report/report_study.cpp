/*
 * Turns the figures of single runs into those of a study. MeasureStudy first decides for each run
 * whether it enters, then pools the entering runs into groups of priming effects, awareness
 * figures by duration and level, and cells by condition. Once the runs are gathered it sorts the
 * groups, tests them, compares those of one duration and level, and at the end adjusts the p
 * values for multiple testing. Omnibus tests and comparisons refer to groups by index, so the
 * groups must keep their order once sorted.
 */
#include "report/report_study.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace results_tool {

namespace {

// The numeric value of the enumerator decides. It also settles which group of a pair comes first,
// and so the sign of the difference in a comparison.
int RelationOrder(Relation relation) {
    return static_cast<int>(relation);
}

// Every level pooled (0) before the levels, most face frames first.
int LevelOrder(uint32_t facesShown) {
    // Levels 0, 3 and 1 give -1000, 997 and 999, so they sort in that order. This holds while a
    // level stays below 2000.
    return facesShown == 0 ? -1000 : -static_cast<int>(facesShown) + 1000;
}

// Gathers the reasons that apply instead of stopping at the first, so a damaged run with low
// accuracy shows both. An empty result is what lets a run enter.
std::vector<Flag> ReasonsToLeaveOut(const RunFigures& run, const ExclusionRules& rules) {
    std::vector<Flag> reasons;
    // Damage, or a copy of the run that differs from this record, so that
    // neither can be trusted to be the run.
    if (!run.check.problems.empty()) {
        reasons.push_back({FlagWeight::grave, "the record has problems"});
    }
    // Interruption is asked first, so an interrupted run gets the grave reason and not the block
    // count as well. keepIncompleteRuns switches off both, but neither of the other two reasons.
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

// Merges from into to as a sorted set: {1, 4} and {4, 2} give {1, 2, 4}.
void AddPositions(std::vector<uint32_t>& to, const std::vector<uint32_t>& from) {
    for (uint32_t p : from) {
        if (std::find(to.begin(), to.end(), p) == to.end()) {
            to.push_back(p);
        }
    }
    std::sort(to.begin(), to.end());
}

// Finds the group of the pool's relation, duration and level, or appends an empty one. The
// reference points into the vector, so it is good only until the next call that appends.
StudyGroup& GroupFor(std::vector<StudyGroup>& groups, const PoolFigures& pool) {
    for (StudyGroup& group : groups) {
        if (group.relation == pool.relation && group.faceDuration == pool.faceDuration &&
            group.facesShown == pool.facesShown) {
            return group;
        }
    }
    groups.push_back({});
    groups.back().relation = pool.relation;
    groups.back().faceDuration = pool.faceDuration;
    groups.back().facesShown = pool.facesShown;
    return groups.back();
}

// Adds one run's pool to its group. Positions are merged before the effect is looked at, so a
// group exists and names its blocks even when no run gives it an effect.
void AddPool(StudyGroup& group, const PoolFigures& pool, size_t run, uint32_t condition,
             const ExclusionRules& rules) {
    AddPositions(group.positions, pool.positions);
    if (pool.positions.empty() && rules.leavePracticeOut) {
        group.notEstimable =
            "every block with these faces is a practice block, left out by --no-practice";
    }
    if (!pool.priming.effect) {
        return;
    }
    // runs and effects grow together: effects[k] belongs to the run at runs[k]. A run without an
    // effect is in neither.
    group.runs.push_back(run);
    group.effects.push_back(*pool.priming.effect);
    if (std::find(group.conditions.begin(), group.conditions.end(), condition) ==
        group.conditions.end()) {
        group.conditions.push_back(condition);
    }
}

// Like GroupFor, but without the relation in the key: awareness is pooled across relations. Here
// too the reference lasts only until the next append.
AwarenessFigures& AwarenessFor(std::vector<AwarenessFigures>& all, const RecognitionPool& pool) {
    for (AwarenessFigures& a : all) {
        if (a.faceDuration == pool.faceDuration && a.facesShown == pool.facesShown) {
            return a;
        }
    }
    all.push_back({});
    all.back().faceDuration = pool.faceDuration;
    all.back().facesShown = pool.facesShown;
    return all.back();
}

// Adds one run's recognition figures. guessing collects the run's chance of passing by guesswork,
// which MeasureStudy later divides by withRecognition to get a mean rate.
void AddAwareness(AwarenessFigures& a, const RecognitionPool& pool, size_t run, double& guessing) {
    AddPositions(a.positions, pool.positions);
    const RecognitionFigures& g = pool.recognition;
    if (g.answered > 0) {
        ++a.withRecognition;
        // The same rule that AboveChanceByGuessing works out the rate for; change one and the
        // other must follow, or the count is tested against the wrong rate. share is read only
        // once answers are known to exist.
        a.aboveChance += *g.share > 0.5 && g.binomialP < 0.05 ? 1 : 0;
        guessing += AboveChanceByGuessing(g.answered);
    }
    // Both kinds of trial are required, since with none of one kind its condition would hold
    // trivially, as 0 hits of 0 trials.
    if (g.positiveTrials > 0 && g.negativeTrials > 0) {
        a.atCeiling += g.hits == g.positiveTrials && g.falseAlarms == 0 ? 1 : 0;
        a.atFloor += g.hits == 0 && g.falseAlarms == g.negativeTrials ? 1 : 0;
    }
    if (g.dPrime) {
        a.runs.push_back(run);
        a.dPrimes.push_back(*g.dPrime);
    }
}

// A run's Left-right blocks that enter its figures.
bool BlockUsed(const BlockFigures& block, const ExclusionRules& rules) {
    // AddCells and the trial totals in MeasureStudy both ask here, so they count the same blocks.
    return !block.recognition && !(rules.leavePracticeOut && block.practice);
}

// The cells of one run: its Left-right blocks by face duration and level,
// trials with and without the masked face.
void AddCells(std::vector<StudyCell>& cells, const RunFigures& run, const ExclusionRules& rules) {
    using Key = std::tuple<uint32_t, uint32_t, bool>;
    // One run's trials for one cell, before they are reduced to a single median and a single error
    // rate.
    struct Pooled {
        Relation relation = Relation::same;
        std::vector<uint32_t> positions;
        std::vector<double> rts;
        uint32_t answered = 0;
        uint32_t correct = 0;
    };
    // Pooling within the run first gives each participant one value per cell, however many blocks
    // they did at that duration and level.
    std::map<Key, Pooled> pooled;
    for (const BlockFigures& block : run.blocks) {
        if (!BlockUsed(block, rules)) {
            continue;
        }
        for (bool withFace : {true, false}) {
            Pooled& p = pooled[{block.faceDuration, block.facesShown, withFace}];
            // The relation is not part of the key, so the last block sets it; blocks of one run
            // with the same duration and level are taken to share it.
            p.relation = block.relation;
            p.positions.push_back(block.position);
            const std::vector<double>& rts =
                withFace ? block.priming.withFace : block.priming.withoutFace;
            p.rts.insert(p.rts.end(), rts.begin(), rts.end());
            p.answered += withFace ? block.answeredWithFace : block.answeredWithoutFace;
            p.correct += withFace ? block.correctWithFace : block.correctWithoutFace;
        }
    }
    const uint32_t condition = run.record.record.condition;
    for (const auto& [key, p] : pooled) {
        const auto& [duration, level, withFace] = key;
        StudyCell* cell = nullptr;
        for (StudyCell& c : cells) {
            if (c.condition == condition && c.faceDuration == duration && c.facesShown == level &&
                c.withFace == withFace) {
                cell = &c;
            }
        }
        if (cell == nullptr) {
            cells.push_back({condition, duration, level, p.relation, withFace, {}, {}, {}, 0});
            // Taken after the append, which may have moved the cells in memory.
            cell = &cells.back();
        }
        AddPositions(cell->positions, p.positions);
        // Counted even when the run has no reaction times or answers here, so medianRts and
        // errorRates can be shorter than participants.
        ++cell->participants;
        if (const std::optional<double> median = Median(p.rts)) {
            cell->medianRts.push_back(*median);
        }
        if (p.answered > 0) {
            // For example, 18 correct of 20 answered gives 0.1.
            cell->errorRates.push_back(1.0 - static_cast<double>(p.correct) / p.answered);
        }
    }
}

// Applies Holm's adjustment family by family and writes each result back by position. In a family
// with p values 0.01, 0.04 and 0.03 they become 0.03, 0.06 and 0.06: the last step, 0.04 times 1,
// is raised to the one before it.
void AdjustFamilies(StudyFigures& study) {
    // Tests against 0: the relations of one duration and level.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> levels;
    for (size_t i = 0; i < study.groups.size(); ++i) {
        levels[{study.groups[i].faceDuration, study.groups[i].facesShown}].push_back(i);
    }
    for (const auto& [level, members] : levels) {
        std::vector<std::optional<double>> p;
        for (size_t i : members) {
            // A missing test still takes its place in the list, so that adjusted[k] lines up with
            // members[k].
            p.push_back(study.groups[i].test ? study.groups[i].test->p : std::nullopt);
        }
        const auto adjusted = HolmAdjusted(p);
        for (size_t k = 0; k < members.size(); ++k) {
            study.groups[members[k]].pAdjusted = adjusted[k];
        }
    }
    // The pairs of one duration and level.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<size_t>> pairs;
    for (size_t i = 0; i < study.comparisons.size(); ++i) {
        // The first group is enough to name the family, because MeasureStudy pairs only groups of
        // equal duration and level.
        const StudyGroup& g = study.groups[study.comparisons[i].first];
        pairs[{g.faceDuration, g.facesShown}].push_back(i);
    }
    for (const auto& [level, members] : pairs) {
        std::vector<std::optional<double>> p;
        for (size_t i : members) {
            const auto& test = study.comparisons[i].test;
            p.push_back(test ? test->p : std::nullopt);
        }
        const auto adjusted = HolmAdjusted(p);
        for (size_t k = 0; k < members.size(); ++k) {
            study.comparisons[members[k]].pAdjusted = adjusted[k];
        }
    }
    // The omnibus tests of every duration and level together, and the
    // awareness tests together.
    std::vector<std::optional<double>> p;
    for (const RelationOmnibus& o : study.omnibus) {
        p.push_back(o.anova.p);
    }
    auto adjusted = HolmAdjusted(p);
    for (size_t k = 0; k < study.omnibus.size(); ++k) {
        study.omnibus[k].pAdjusted = adjusted[k];
    }
    p.clear();
    // The d' tests and the above-chance counts form two separate families, each adjusted on its
    // own.
    std::vector<std::optional<double>> above;
    for (const AwarenessFigures& a : study.awareness) {
        p.push_back(a.test ? a.test->p : std::nullopt);
        above.push_back(a.aboveChanceP);
    }
    adjusted = HolmAdjusted(p);
    const auto adjustedAbove = HolmAdjusted(above);
    for (size_t k = 0; k < study.awareness.size(); ++k) {
        study.awareness[k].pAdjusted = adjusted[k];
        study.awareness[k].aboveChancePAdjusted = adjustedAbove[k];
    }
}

}  // namespace

std::string BlocksText(const std::vector<uint32_t>& positions) {
    std::string text;
    bool practice = false;
    for (uint32_t p : positions) {
        text += (text.empty() ? "" : ", ") + std::to_string(p);
        practice = practice || PracticePosition(p);
    }
    // Returned before the check below, which would otherwise call an empty list all practice.
    if (text.empty()) {
        return "none";
    }
    bool allPractice = true;
    for (uint32_t p : positions) {
        allPractice = allPractice && PracticePosition(p);
    }
    return text + (allPractice ? " (practice)" : practice ? " (some practice)" : "");
}

// An empty string means that an interval may be computed, and callers test for just that. 0, 1 and
// 2 to 9 participants each get their own wording.
std::string WhyNoBootstrap(size_t participants) {
    if (participants == 0) {
        return kNoParticipants;
    }
    if (participants == 1) {
        return kOneParticipant;
    }
    return participants < kFewestForBootstrap ? kTooFewForBootstrap : "";
}

StudyFigures MeasureStudy(const std::vector<RunFigures>& runs, const ExclusionRules& rules) {
    StudyFigures study;
    study.rules = rules;
    std::vector<double> guessing;
    for (size_t i = 0; i < runs.size(); ++i) {
        const RunFigures& run = runs[i];
        StudyEntry entry;
        entry.leftOutBecause = ReasonsToLeaveOut(run, rules);
        entry.enters = entry.leftOutBecause.empty();
        // Pushed for left-out runs too, so entries[i] always describes runs[i].
        study.entries.push_back(entry);
        if (!entry.enters) {
            continue;
        }
        ++study.entered;
        for (const BlockFigures& block : run.blocks) {
            if (!BlockUsed(block, rules)) {
                continue;
            }
            study.trials.answered += block.answered;
            // Unsigned subtraction: relies on correct never exceeding answered.
            study.trials.wrong += block.answered - block.correct;
            study.trials.rtTooFast += block.rtTooFast;
            study.trials.rtTooSlow += block.rtTooSlow;
            study.trials.correctOutsideBounds += block.correctOutsideBounds;
        }
        const uint32_t condition = run.record.record.condition;
        // Both lists feed the same groups. A run counts once per group as long as no two of its
        // pools share relation, duration and level.
        for (const std::vector<PoolFigures>* pools : {&run.pools, &run.framePools}) {
            for (const PoolFigures& pool : *pools) {
                AddPool(GroupFor(study.groups, pool), pool, i, condition, rules);
            }
        }
        for (const RecognitionPool& pool : run.recognitionPools) {
            AwarenessFigures& a = AwarenessFor(study.awareness, pool);
            // The index ties the run's awareness entry to its sum in guessing, which grows
            // alongside; resize keeps the earlier sums and starts new ones at 0.
            const size_t place = static_cast<size_t>(&a - study.awareness.data());
            guessing.resize(study.awareness.size(), 0);
            AddAwareness(a, pool, i, guessing[place]);
        }
        AddCells(study.cells, run, rules);
    }
    // Must come before the loops below: they store indices into groups and expect those of one
    // duration and level to be adjacent.
    std::sort(study.groups.begin(), study.groups.end(),
              [](const StudyGroup& a, const StudyGroup& b) {
                  if (a.faceDuration != b.faceDuration) {
                      return a.faceDuration > b.faceDuration;
                  }
                  if (a.facesShown != b.facesShown) {
                      return LevelOrder(a.facesShown) < LevelOrder(b.facesShown);
                  }
                  return RelationOrder(a.relation) < RelationOrder(b.relation);
              });
    for (StudyGroup& group : study.groups) {
        std::sort(group.conditions.begin(), group.conditions.end());
        group.test = OneSampleTTest(group.effects);
        if (WhyNoBootstrap(group.effects.size()).empty()) {
            group.bootstrap = BootstrapMean95(group.effects);
        }
    }
    for (size_t a = 0; a < study.groups.size(); ++a) {
        const StudyGroup& ga = study.groups[a];
        // True at the first group of each duration and level, so each such family gets one omnibus
        // test, over the groups that follow in it.
        if (a == 0 || ga.faceDuration != study.groups[a - 1].faceDuration ||
            ga.facesShown != study.groups[a - 1].facesShown) {
            RelationOmnibus omnibus{ga.faceDuration, ga.facesShown, {}, {}, {}};
            std::vector<std::vector<double>> samples;
            std::vector<std::string> names;
            for (size_t b = a;
                 b < study.groups.size() && study.groups[b].faceDuration == ga.faceDuration &&
                 study.groups[b].facesShown == ga.facesShown;
                 ++b) {
                omnibus.groups.push_back(b);
                samples.push_back(study.groups[b].effects);
                names.push_back(RelationName(study.groups[b].relation));
            }
            omnibus.anova = WelchOneWayAnova(samples, names);
            // Replaces whatever reason the analysis gave with one that fits a lone group.
            if (samples.size() < 2) {
                omnibus.anova.notComputed = "one relation only in the data";
            }
            study.omnibus.push_back(omnibus);
        }
        // Starting at a + 1 takes each pair once: three relations give 0-1, 0-2 and 1-2. The
        // difference is the first group's mean minus the second's.
        for (size_t b = a + 1; b < study.groups.size(); ++b) {
            const StudyGroup& gb = study.groups[b];
            if (ga.faceDuration == gb.faceDuration && ga.facesShown == gb.facesShown) {
                study.comparisons.push_back({a, b, WelchTTest(ga.effects, gb.effects), {}});
            }
        }
    }
    // Has to run before awareness is sorted, since guessing[k] still follows the order in which
    // the entries were first met.
    for (size_t k = 0; k < study.awareness.size(); ++k) {
        AwarenessFigures& a = study.awareness[k];
        a.test = OneSampleTTest(a.dPrimes);
        if (WhyNoBootstrap(a.dPrimes.size()).empty()) {
            a.bootstrap = BootstrapMean95(a.dPrimes);
        }
        if (a.withRecognition > 0) {
            // The mean guessing rate stands in for each participant's own. With rates 0.04 and
            // 0.02 it is 0.03, and one of two above chance then has p = 1 - 0.97 * 0.97, about
            // 0.059.
            a.aboveChanceByGuessing = guessing[k] / a.withRecognition;
            a.aboveChanceP =
                BinomialUpperTail(a.aboveChance, a.withRecognition, a.aboveChanceByGuessing);
        }
    }
    std::stable_sort(study.awareness.begin(), study.awareness.end(),
                     [](const AwarenessFigures& a, const AwarenessFigures& b) {
                         if (a.faceDuration != b.faceDuration) {
                             return a.faceDuration > b.faceDuration;
                         }
                         return LevelOrder(a.facesShown) < LevelOrder(b.facesShown);
                     });
    // Conditions ascend, while durations and levels descend through the minus signs. With the face
    // comes first, because !true sorts before !false.
    std::sort(study.cells.begin(), study.cells.end(), [](const StudyCell& a, const StudyCell& b) {
        return std::make_tuple(a.condition, -static_cast<int>(a.faceDuration),
                               -static_cast<int>(a.facesShown), !a.withFace) <
               std::make_tuple(b.condition, -static_cast<int>(b.faceDuration),
                               -static_cast<int>(b.facesShown), !b.withFace);
    });
    // Comes last, since it reads the p values of the finished tests and looks up groups by the
    // indices stored in the comparisons.
    AdjustFamilies(study);
    return study;
}

}  // namespace results_tool
