// The figures of one run that the report shows and the summary CSV holds:
// per block, the experiment's own measures (the priming effect of the masked
// face in Left-right blocks, recognition of the masked face in Recognition
// blocks) and the flags a lab checks before it keeps a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reading/frame_log_reader.h"
#include "reading/results_reader.h"
#include "reading/session_log_reader.h"
#include "report/report_stats.h"

namespace results_tool {

// How the masked face of a Left-right design stands to the prompt.
enum class Relation { same, opposite, neutral };
const char* RelationName(Relation relation);

// A median of correct first reaction times on trials with the masked face
// against trials without one, and the priming effect: median without minus
// median with, so that a positive effect means the masked face sped the
// response.
struct PrimingFigures {
    std::vector<double> withFace;     // correct first reaction times, ms
    std::vector<double> withoutFace;  // the same on trials without a face
    std::optional<double> medianWithFace;
    std::optional<double> medianWithoutFace;
    std::optional<double> effect;
    std::optional<Interval> effectInterval;  // percentile bootstrap, 95 %
};

// Recognition of the masked face: "D" on a positive face is a hit, "D" on a
// negative face a false alarm.
struct RecognitionFigures {
    uint32_t answered = 0;
    uint32_t correct = 0;
    uint32_t positiveTrials = 0;  // answered trials with a positive face
    uint32_t hits = 0;
    uint32_t negativeTrials = 0;  // answered trials with a negative face
    uint32_t falseAlarms = 0;
    std::optional<double> share;
    std::optional<Interval> shareInterval;  // Wilson, 95 %
    double binomialP = 1;                   // exact two-sided, against 0.5
    std::optional<double> dPrime;           // log-linear correction
};

// How much a flag weighs when a lab decides whether to keep a run: a grave
// one (damage, an interrupted run, a copy) puts the run in doubt, a warning
// asks for a look, a note tells of single trials.
enum class FlagWeight { grave, warning, note };

struct Flag {
    FlagWeight weight;
    std::string text;  // Windows-1252, like the designs' names
};

struct BlockFigures {
    uint32_t position = 0;  // 1 to 12
    uint32_t area = 0;      // 1 to 26
    std::string design;     // the design's name (Windows-1252), empty without names
    bool recognition = false;
    Relation relation = Relation::same;  // Left-right designs only
    uint32_t faceDuration = 0;           // ms
    uint32_t facesShown = 0;             // face frames per trial that show the face
    uint32_t trials = 0;
    std::string status;              // as BlockStatus
    uint32_t answered = 0;           // trials with a first response
    uint32_t correct = 0;            // correct first responses
    uint32_t corrections = 0;        // trials with a key after the first
    std::optional<double> medianRt;  // of correct first responses, ms
    std::optional<double> meanRt;
    uint32_t rtTooFast = 0;             // first reaction times below the rules' bound
    uint32_t rtTooSlow = 0;             // and above it
    uint32_t correctOutsideBounds = 0;  // correct first responses left out of the medians
    uint32_t dKeys = 0;                 // first responses "D"
    // First responses of a Left-right block on trials with and without the
    // masked face, and the correct ones among them: the cells' error rates.
    uint32_t answeredWithFace = 0;
    uint32_t correctWithFace = 0;
    uint32_t answeredWithoutFace = 0;
    uint32_t correctWithoutFace = 0;
    bool practice = false;          // a block the participant is told is practice
    PrimingFigures priming;         // Left-right blocks
    RecognitionFigures recognised;  // Recognition blocks
};

// The priming effect pooled over a run's Left-right blocks of one relation and
// one face duration, and where the design varies the face frames, of one
// face-frame level.
struct PoolFigures {
    Relation relation = Relation::same;
    uint32_t faceDuration = 0;
    uint32_t blocks = 0;  // blocks started
    PrimingFigures priming;
    uint32_t facesShown = 0;          // face frames showing the face; 0: every level
    std::vector<uint32_t> positions;  // of the blocks pooled, in run order
};

// Recognition pooled over a run's Recognition blocks of one face duration
// (facesShown 0), or of one face-frame level where the design varies it.
struct RecognitionPool {
    uint32_t faceDuration = 0;
    uint32_t facesShown = 0;
    std::vector<uint32_t> positions;
    RecognitionFigures recognition;
};

struct RunFigures {
    std::string file;
    FileRecord record;
    RecordCheck check;
    std::vector<BlockFigures> blocks;  // the twelve positions, in run order
    std::vector<PoolFigures> pools;    // longest face duration first
    // Left-right blocks by face duration, relation and face-frame level, for
    // the durations whose designs vary the face frames (their effects without
    // a bootstrap interval: the figures across participants use the effects).
    std::vector<PoolFigures> framePools;
    RecognitionFigures recognition;  // over all Recognition blocks
    // By face duration, then by face-frame level where the design varies it;
    // longest face duration first, the duration's pool before its levels.
    std::vector<RecognitionPool> recognitionPools;
    uint32_t leftRightAnswered = 0;  // first responses of the Left-right blocks
    uint32_t leftRightCorrect = 0;
    std::optional<double> leftRightAccuracy;  // their share correct
    bool lowAccuracy = false;                 // below the rules' minimum
    std::vector<Flag> flags;
    std::optional<SessionLine> session;  // its line in the session log, if any
    uint32_t framesKnown = 0;            // trials whose frame log row tells frames_exact
    uint32_t framesOff = 0;              // of them, with a face or mask frame off its refreshes
};

// What the report leaves out of its figures. The same rules hold on the page,
// in the summary CSV and in docs/report.md; the page states them.
struct ExclusionRules {
    // First reaction times outside fastestRt to slowestRt ms (inclusive) are
    // flagged and leave the medians and means.
    uint32_t fastestRt = 150;
    uint32_t slowestRt = 3000;
    // A run whose Left-right first responses are correct less often than this
    // share is flagged and left out of the figures across participants.
    double minimumAccuracy = 0.8;
    // Interrupted runs and runs with a block not completed enter the figures
    // across participants only on request.
    bool keepIncompleteRuns = false;
    // The practice blocks (kPracticePositions) leave the priming figures on
    // request.
    bool leavePracticeOut = false;
    // Trials whose face or mask frames were off their nominal refreshes (the
    // frame log's frames_exact 0) leave every figure on request.
    bool framesExactOnly = false;
};

// The block positions whose introduction tells the participant that a
// practice block follows ("Du vil nå bli presentert for en øvelsesblokk"):
// the first block of each half, both with 80 ms faces.
inline constexpr uint32_t kPracticePositions[] = {1, 5};
bool PracticePosition(uint32_t position);
// A block whose first responses are one key beyond this share is flagged.
inline constexpr double kOneKeyShare = 0.9;

// Whether one key gave more than kOneKeyShare of a block's first responses.
bool OneKeyBlock(const BlockFigures& block);

// The figures of a recognised record under the rules.
// The frame logs, where given, tell which trials had their frames.
RunFigures MeasureRun(const std::string& file, const FileRecord& record, const RecordCheck& check,
                      const ResultsContent& content, const ExclusionRules& rules,
                      const FrameLogs* frames = nullptr);

// Whether a run was interrupted or left a block of its twelve not completed.
bool IncompleteRun(const RunFigures& run);

}  // namespace results_tool
