/*
 * Turns a checked results record into the figures and flags that the report gives for a run.
 * MeasureRun walks the block positions, reads the trials of each written block into counts and
 * reaction times, and adds these to pools by relation, face duration and number of face frames.
 * Medians, shares and intervals are worked out from the collected raw values, so a pool is
 * completed only after its last block has been added. The exclusion rules act at two levels:
 * single trials drop out while a block is read, and practice blocks while the pools are filled.
 */
#include "report/report_measures.h"

#include <algorithm>
#include <cmath>

#include "reading/block_facts.h"

namespace results_tool {

namespace {

// The masked faces of a design stand in one relation to their prompts; the
// first trial with a face tells which.
Relation RelationOf(const TrialBlockRecord& design) {
    // The trial list ends with a null pointer. A happy face under a happy prompt gives same, as
    // does another face under another prompt; a mixed pair gives opposite. A design without any
    // face falls through to neutral.
    for (uint32_t t = 0; design.trials[t] != nullptr; ++t) {
        const TrialSpec& trial = *design.trials[t];
        if (trial.faceIndex == kNoFace) {
            continue;
        }
        if (trial.faceIndex == kNeutralLow) {
            return Relation::neutral;
        }
        const bool facePositive = trial.faceIndex == kHappyLow;
        const bool promptPositive = trial.promptIndex == kHappyFull;
        return facePositive == promptPositive ? Relation::same : Relation::opposite;
    }
    return Relation::neutral;
}

// The medians and the effect; its bootstrap interval only where a page or
// table shows it (withInterval), as it is most of the report's time.
void CompletePriming(PrimingFigures& priming, bool withInterval = true) {
    priming.medianWithFace = Median(priming.withFace);
    priming.medianWithoutFace = Median(priming.withoutFace);
    if (priming.medianWithFace && priming.medianWithoutFace) {
        // Positive means faster with the face: medians of 520 ms without and 495 ms with it give
        // 25 ms. The interval below takes its lists in the same order, so that its sign agrees.
        // When either median is missing, the effect stays unset.
        priming.effect = *priming.medianWithoutFace - *priming.medianWithFace;
        if (withInterval) {
            priming.effectInterval =
                BootstrapMedianDifference95(priming.withoutFace, priming.withFace);
        }
    }
}

// Everything here derives from the counts, so it must run after the last AddRecognition into the
// same figures; counts added later would leave the share and the tests out of date. With 30
// correct of 40 answered the share is 0.75, and with none answered it is not set.
void CompleteRecognition(RecognitionFigures& figures) {
    if (figures.answered > 0) {
        figures.share = static_cast<double>(figures.correct) / figures.answered;
    }
    figures.shareInterval = WilsonInterval95(figures.correct, figures.answered);
    figures.binomialP = BinomialTestHalf(figures.correct, figures.answered);
    figures.dPrime = DPrimeLogLinear(figures.hits, figures.positiveTrials, figures.falseAlarms,
                                     figures.negativeTrials);
}

// Only counts are summed. Averaging the blocks' shares instead would give a block of few answers
// the same weight as a full one.
void AddRecognition(RecognitionFigures& total, const RecognitionFigures& block) {
    total.answered += block.answered;
    total.correct += block.correct;
    total.positiveTrials += block.positiveTrials;
    total.hits += block.hits;
    total.negativeTrials += block.negativeTrials;
    total.falseAlarms += block.falseAlarms;
}

// Reads the trials of a started block into its figures.
void MeasureTrials(const ResultsRecord& record, const TrialBlockRecord& design,
                   const ExclusionRules& rules, const std::vector<bool>& framesOff,
                   BlockFigures& block) {
    // These times serve the block's own median and mean, with and without a face together, in
    // recognition blocks too.
    std::vector<double> correctRts;
    const uint32_t listed = DesignTrialCount(design);
    for (uint32_t t = 0; t < block.trials; ++t) {
        // A trial skipped here leaves no trace in the block's counts, not even as answered, so
        // accuracy is taken without it as well.
        if (rules.framesExactOnly && framesOff[t]) {
            continue;
        }
        const uint32_t firstRt = AreaValue(record, block.area, BlockArray::firstRt, t);
        // Corrections are counted before the test for a first reaction time, so one counts even
        // where that time is zero.
        if (AreaValue(record, block.area, BlockArray::correctedRt, t) != 0) {
            ++block.corrections;
        }
        // A first reaction time of zero means that the trial has no answer, not a very fast one.
        if (firstRt == 0) {
            continue;
        }
        ++block.answered;
        const uint32_t key = AreaValue(record, block.area, BlockArray::response, t);
        const bool correct = AreaValue(record, block.area, BlockArray::correct, t) == 1;
        // Key value 0 is the D key; any other value is treated as K when FlagBlock subtracts.
        block.dKeys += key == 0 ? 1 : 0;
        // Both bounds belong to the accepted range: with a minimum of 200 ms, a time of 200 is
        // kept and 199 is too fast.
        const bool tooFast = firstRt < rules.fastestRt;
        const bool tooSlow = firstRt > rules.slowestRt;
        block.rtTooFast += tooFast ? 1 : 0;
        block.rtTooSlow += tooSlow ? 1 : 0;
        // The block may hold more trials than its design lists. Those beyond the list count as
        // having no face, which avoids reading past the end of the design's trials.
        const uint32_t face = t < listed ? design.trials[t]->faceIndex : kNoFace;
        if (correct) {
            ++block.correct;
        }
        if (!block.recognition) {
            (face == kNoFace ? block.answeredWithoutFace : block.answeredWithFace) += 1;
            (face == kNoFace ? block.correctWithoutFace : block.correctWithFace) += correct ? 1 : 0;
        }
        // The bounds trim reaction times, not accuracy. With a minimum of 200 ms, a correct answer
        // at 180 ms raises both correct and correctOutsideBounds but enters no median.
        if (correct && (tooFast || tooSlow)) {
            ++block.correctOutsideBounds;
        } else if (correct) {
            correctRts.push_back(firstRt);
            if (!block.recognition) {
                (face == kNoFace ? block.priming.withoutFace : block.priming.withFace)
                    .push_back(firstRt);
            }
        }
        if (block.recognition) {
            RecognitionFigures& r = block.recognised;
            ++r.answered;
            r.correct += correct ? 1 : 0;
            // The D key on a happy face is a hit, and on any other trial a false alarm. Each
            // answered trial goes to exactly one side, so positiveTrials and negativeTrials add up
            // to answered.
            if (face == kHappyLow) {
                ++r.positiveTrials;
                r.hits += key == 0 ? 1 : 0;
            } else {
                ++r.negativeTrials;
                r.falseAlarms += key == 0 ? 1 : 0;
            }
        }
    }
    block.medianRt = Median(correctRts);
    block.meanRt = Mean(correctRts);
}

std::string BlockLabel(const BlockFigures& block) {
    std::string label = "block " + std::to_string(block.position);
    if (!block.design.empty()) {
        label += " \"" + block.design + "\"";
    }
    return label;
}

// Adding half of the whole before dividing rounds to the nearest percentage: 5 of 8 is (500 + 4) /
// 8, shown as 63 %. The whole must not be zero.
std::string Percent(uint32_t part, uint32_t whole) {
    return std::to_string((part * 100 + whole / 2) / whole) + " %";
}

// A share with one decimal, cut rather than rounded, so that a share below a
// minimum never reads as the minimum itself: 79.96 % is "79.9 %".
std::string PercentBelow(uint32_t part, uint32_t whole) {
    // Widening to 64 bits keeps the product with 1000 from overflowing. 2399 of 3000 gives 799
    // tenths, shown as "79.9 %". The whole must not be zero, which holds for the caller because
    // lowAccuracy is set only when something was answered.
    const uint64_t tenths = static_cast<uint64_t>(part) * 1000 / whole;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " %";
}

// A share as a whole percentage, "80 %".
std::string PercentOf(double share) {
    // Rounding matters because a share is seldom exact in binary: 0.29 * 100 comes out just under
    // 29, and a plain cast would show 28.
    return std::to_string(static_cast<int>(std::lround(share * 100))) + " %";
}

std::string FirstReactionTimes(uint32_t count) {
    return std::to_string(count) + (count == 1 ? " first reaction time" : " first reaction times");
}

// The status words must match those of BlockStatus letter for letter. Blocks not reached or
// damaged return early, having no trials to speak of, while a partial block goes on to the checks
// on its answers.
void FlagBlock(const BlockFigures& block, const ExclusionRules& rules, std::vector<Flag>& flags) {
    const std::string label = BlockLabel(block);
    if (block.status == "not_reached") {
        flags.push_back({FlagWeight::warning, label + " not reached"});
        return;
    }
    if (block.status == "damaged") {
        flags.push_back({FlagWeight::grave, label + " damaged, left out"});
        return;
    }
    if (block.status == "partial") {
        flags.push_back(
            {FlagWeight::warning,
             label + " not completed: " +
                 (block.answered == 0 ? std::string("no trial answered")
                                      : std::to_string(block.answered) + " of " +
                                            std::to_string(block.trials) + " trials answered")});
    }
    if (block.rtTooFast > 0) {
        flags.push_back({FlagWeight::note, label + ": " + FirstReactionTimes(block.rtTooFast) +
                                               " under " + std::to_string(rules.fastestRt) +
                                               " ms"});
    }
    if (block.rtTooSlow > 0) {
        flags.push_back({FlagWeight::note, label + ": " + FirstReactionTimes(block.rtTooSlow) +
                                               " over " + std::to_string(rules.slowestRt) + " ms"});
    }
    if (OneKeyBlock(block)) {
        const uint32_t kKeys = block.answered - block.dKeys;
        const uint32_t most = std::max(block.dKeys, kKeys);
        flags.push_back({FlagWeight::warning,
                         label + ": key \"" + (block.dKeys >= kKeys ? "D" : "K") + "\" for " +
                             std::to_string(most) + " of " + std::to_string(block.answered) +
                             " first responses (" + Percent(most, block.answered) + ")"});
    }
}

// Finds the pool with this key or appends an empty one. The reference points into the vector, so
// it is good only until the next call that may append. A facesShown of 0 pools all frame levels of
// a duration together.
PoolFigures& PoolFor(std::vector<PoolFigures>& pools, const BlockFigures& block,
                     uint32_t facesShown) {
    for (PoolFigures& p : pools) {
        if (p.relation == block.relation && p.faceDuration == block.faceDuration &&
            p.facesShown == facesShown) {
            return p;
        }
    }
    pools.push_back({block.relation, block.faceDuration, 0, {}, facesShown, {}});
    return pools.back();
}

void AddToPool(PoolFigures& pool, const BlockFigures& block, AreaState state) {
    // Positions are listed for blocks without data too, while the count takes only written ones,
    // so a pool can name four positions and count three blocks.
    pool.blocks += state == AreaState::written ? 1 : 0;
    pool.positions.push_back(block.position);
    const PrimingFigures& p = block.priming;
    pool.priming.withFace.insert(pool.priming.withFace.end(), p.withFace.begin(), p.withFace.end());
    pool.priming.withoutFace.insert(pool.priming.withoutFace.end(), p.withoutFace.begin(),
                                    p.withoutFace.end());
}

// The face-frame levels of a face duration's blocks of one family, fewest
// frames last.
std::vector<uint32_t> FrameLevels(const RunFigures& run, uint32_t faceDuration, bool recognition) {
    std::vector<uint32_t> levels;
    for (const BlockFigures& b : run.blocks) {
        if (b.recognition == recognition && b.faceDuration == faceDuration &&
            std::find(levels.begin(), levels.end(), b.facesShown) == levels.end()) {
            levels.push_back(b.facesShown);
        }
    }
    // Sorting through reverse iterators puts the largest first: 6, 10, 8 becomes 10, 8, 6.
    std::sort(levels.rbegin(), levels.rend());
    return levels;
}

// The Left-right pools by face-frame level, for the durations whose designs
// show the face in more than one number of frames.
void PoolByFrames(RunFigures& run, const ExclusionRules& rules) {
    for (const BlockFigures& block : run.blocks) {
        // With a single level, a pool by frames would only repeat the duration's own pool.
        if (block.recognition || FrameLevels(run, block.faceDuration, false).size() < 2) {
            continue;
        }
        // The pool is made before the practice rule is applied, so a level whose only blocks are
        // practice still appears, without figures.
        PoolFigures& pool = PoolFor(run.framePools, block, block.facesShown);
        if (!(rules.leavePracticeOut && block.practice)) {
            // The area state is not kept in the block's figures, so it is taken back from the
            // status. AddToPool only asks whether the area was written, so notReached can stand
            // for a damaged block as well.
            const AreaState state = block.status == "complete" || block.status == "partial"
                                        ? AreaState::written
                                        : AreaState::notReached;
            AddToPool(pool, block, state);
        }
    }
}

// Recognition by face duration and, where the design varies it, by
// face-frame level.
void PoolRecognition(RunFigures& run) {
    std::vector<uint32_t> durations;
    for (const BlockFigures& b : run.blocks) {
        if (b.recognition &&
            std::find(durations.begin(), durations.end(), b.faceDuration) == durations.end()) {
            durations.push_back(b.faceDuration);
        }
    }
    std::sort(durations.rbegin(), durations.rend());
    for (uint32_t duration : durations) {
        std::vector<uint32_t> levels = FrameLevels(run, duration, true);
        const bool oneLevel = levels.size() == 1;
        if (levels.size() < 2) {
            levels.clear();
        }
        // Level 0 stands for the whole duration. Levels 10 and 5 become 0, 10, 5 and give three
        // pools, the first over both. A single level is cleared above and gives one pool, which
        // carries that level as its facesShown.
        levels.insert(levels.begin(), 0);
        for (uint32_t level : levels) {
            RecognitionPool pool;
            pool.faceDuration = duration;
            pool.facesShown = oneLevel ? FrameLevels(run, duration, true)[0] : level;
            for (const BlockFigures& b : run.blocks) {
                if (b.recognition && b.faceDuration == duration &&
                    (level == 0 || b.facesShown == level)) {
                    pool.positions.push_back(b.position);
                    AddRecognition(pool.recognition, b.recognised);
                }
            }
            CompleteRecognition(pool.recognition);
            run.recognitionPools.push_back(pool);
        }
    }
}

}  // namespace

bool PracticePosition(uint32_t position) {
    return std::find(std::begin(kPracticePositions), std::end(kPracticePositions), position) !=
           std::end(kPracticePositions);
}

const char* RelationName(Relation relation) {
    switch (relation) {
        case Relation::same:
            return "same";
        case Relation::opposite:
            return "opposite";
        case Relation::neutral:
            // Neutral leaves the switch for the shared return, so the function returns a name on
            // every path.
            break;
    }
    return "neutral";
}

// The comparison is strict, so a block exactly at kOneKeyShare is not flagged. A block without
// answers is never a one-key block.
bool OneKeyBlock(const BlockFigures& block) {
    const uint32_t most = std::max(block.dKeys, block.answered - block.dKeys);
    return block.answered > 0 && most > kOneKeyShare * block.answered;
}

bool IncompleteRun(const RunFigures& run) {
    return run.check.progress.interrupted || run.check.blocksCompleted < kBlockPositions;
}

// The check must belong to the same record, as its area states decide which parts are read. Blocks
// are measured first, then the pools are completed, then the run-wide flags are set, since each
// stage reads what the one before has stored.
RunFigures MeasureRun(const std::string& file, const FileRecord& fileRecord,
                      const RecordCheck& check, const ResultsContent& content,
                      const ExclusionRules& rules, const FrameLogs* frames) {
    RunFigures run;
    run.file = file;
    run.record = fileRecord;
    run.check = check;
    const ResultsRecord& record = fileRecord.record;
    for (uint32_t position = 1; position <= kBlockPositions; ++position) {
        BlockFigures block;
        block.position = position;
        block.area = content.designAreaAt(record.condition, position);
        // Area numbers start at 1, hence the index less one. The area follows from condition and
        // position together, so position and area are not interchangeable.
        const TrialBlockRecord& design = content.designs[block.area - 1];
        block.design = design.name != nullptr ? design.name : "";
        block.recognition = std::string(FamilyOf(design)) == "recognition";
        block.relation = RelationOf(design);
        block.faceDuration = design.faceDuration;
        // With hiddenFaceFrames at 4 the face shows in 6 frames.
        block.facesShown = 10 - design.hiddenFaceFrames;
        block.trials = BlockAreaTrialCount(block.area);
        block.practice = PracticePosition(position);
        const AreaState state = check.areas[block.area - 1];
        block.status = BlockStatus(record, block.area, state);
        // For any other state the counts stay at zero, and the status alone says why.
        if (state == AreaState::written) {
            // The frame log's rows, by place in the order shown, to the trials.
            std::vector<bool> framesOff(block.trials, false);
            for (uint32_t p = 0; p < block.trials; ++p) {
                const FrameRow* row = FindFrameRow(frames, record, position, p + 1);
                // The log goes by place shown, counted from 1, while MeasureTrials goes by trial
                // index; the order array translates. If place 0 showed trial 7, the log's first
                // row marks framesOff[7]. An index outside the block is skipped, as it would write
                // past the vector.
                const uint32_t t = AreaValue(record, block.area, BlockArray::order, p);
                if (row == nullptr || row->framesExact().empty() || t >= block.trials) {
                    continue;
                }
                // Rows with an empty framesExact don't reach this count, so framesKnown is the
                // number of trials with a verdict and not the number of trials shown.
                ++run.framesKnown;
                if (row->framesExact() == "0") {
                    framesOff[t] = true;
                    ++run.framesOff;
                }
            }
            MeasureTrials(record, design, rules, framesOff, block);
        }
        if (block.recognition) {
            AddRecognition(run.recognition, block.recognised);
            CompleteRecognition(block.recognised);
        } else {
            run.leftRightAnswered += block.answered;
            run.leftRightCorrect += block.correct;
            CompletePriming(block.priming);
            // A practice block left out still names its pool, so that the
            // page can say which figure it leaves without blocks.
            const bool used = !(rules.leavePracticeOut && block.practice);
            PoolFigures& pool = PoolFor(run.pools, block, 0);
            if (used) {
                AddToPool(pool, block, state);
            }
        }
        FlagBlock(block, rules, run.flags);
        // The block is stored by copy, so everything that completes it has to come before this
        // line.
        run.blocks.push_back(block);
    }
    // This waits for the end of the loop because FrameLevels looks through all of the run's
    // blocks.
    PoolByFrames(run, rules);
    // A duration whose blocks show the face in one number of frames has that
    // level as its pool's.
    for (PoolFigures& pool : run.pools) {
        const std::vector<uint32_t> levels = FrameLevels(run, pool.faceDuration, false);
        // Until now facesShown was 0 in these pools, and PoolFor searched for that value. Setting
        // the level any earlier would make it miss the pool and open a second one for the same
        // duration.
        pool.facesShown = levels.size() == 1 ? levels[0] : 0;
    }
    for (PoolFigures& pool : run.pools) {
        CompletePriming(pool.priming);
    }
    // The pools by face-frame level enter the figures across participants
    // by their effects alone.
    for (PoolFigures& pool : run.framePools) {
        CompletePriming(pool.priming, false);
    }
    const auto longestFirst = [](const PoolFigures& a, const PoolFigures& b) {
        return a.faceDuration > b.faceDuration;
    };
    // A stable sort keeps pools of equal duration in the order in which their first blocks were
    // shown.
    std::stable_sort(run.pools.begin(), run.pools.end(), longestFirst);
    std::stable_sort(run.framePools.begin(), run.framePools.end(), longestFirst);
    CompleteRecognition(run.recognition);
    PoolRecognition(run);
    if (run.leftRightAnswered > 0) {
        // Accuracy is taken over answered trials, so unanswered ones don't lower it. Without
        // answers it stays unset and the run is not marked as low. A run exactly at the minimum
        // passes.
        run.leftRightAccuracy = static_cast<double>(run.leftRightCorrect) / run.leftRightAnswered;
        run.lowAccuracy = *run.leftRightAccuracy < rules.minimumAccuracy;
    }
    if (run.lowAccuracy) {
        // This flag and the next two go in at the front, so the last inserted leads: interrupted,
        // then no block completed, then low accuracy, then the blocks' own flags.
        run.flags.insert(run.flags.begin(),
                         {FlagWeight::warning,
                          "Left-right blocks: " + std::to_string(run.leftRightCorrect) + " of " +
                              std::to_string(run.leftRightAnswered) + " first responses correct (" +
                              PercentBelow(run.leftRightCorrect, run.leftRightAnswered) +
                              "), below the minimum of " + PercentOf(rules.minimumAccuracy)});
    }
    if (check.blocksCompleted == 0) {
        run.flags.insert(run.flags.begin(), {FlagWeight::grave, "no block completed"});
    }
    // A record kept while the run was still going (recovered after the program
    // was stopped) never reached the save step, which sets the end tick.
    if (check.progress.interrupted) {
        const RunProgress& progress = check.progress;
        run.flags.insert(run.flags.begin(),
                         {FlagWeight::grave,
                          "interrupted after screen " + std::to_string(progress.lastScreen) +
                              " of " + std::to_string(progress.screenCount) + " (" +
                              progress.lastScreenName + "): the run never reached its save step"});
    }
    // Both counts take in practice blocks and unanswered trials, so with --frames-exact the number
    // can exceed the answers actually lost.
    if (run.framesOff > 0) {
        run.flags.push_back(
            {FlagWeight::warning,
             "frames off: " + std::to_string(run.framesOff) + " of " +
                 std::to_string(run.framesKnown) +
                 " trials had a face or mask frame off its nominal refreshes (frame log)" +
                 (rules.framesExactOnly ? "; left out (--frames-exact)" : "")});
    }
    if (check.skippedScreens > 0) {
        run.flags.push_back(
            {FlagWeight::warning, std::to_string(check.skippedScreens) + " screens skipped"});
    }
    return run;
}

}  // namespace results_tool
