// The summary CSV: one row per run, the figures of the report in named
// columns; an empty cell where a figure cannot be computed.
#include <algorithm>
#include <cstdio>

#include "common/csv_cells.h"
#include "common/path_names.h"
#include "common/text_utf8.h"
#include "report/report.h"

namespace results_tool {

namespace {

// A missing figure becomes an empty cell, while a computed zero still prints as "0.0", so the two
// stay distinct in the CSV.
std::string Fixed(const std::optional<double>& value, int decimals) {
    return Decimal(value, decimals, "");
}

// Four significant digits instead of fixed decimals, so that a tiny p value keeps its size:
// 0.00001234 gives "1.234e-05", where four decimals would give "0.0000". Trailing zeros are
// dropped, so 1 gives "1".
std::string Significant(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// The pools are named by their face duration, as the designs are: "slow" for
// 80 ms faces, "fast" for 40 ms.
const char* const kPoolPrefixes[] = {"slow", "fast"};
// Paired with kPoolPrefixes by index: SummaryHeader walks the prefixes and SummaryRow walks the
// durations. Reordering only one of the arrays would put the 40 ms figures under the slow_ names.
constexpr uint32_t kPoolDurations[] = {80, 40};

// Adds nine names in the order in which AddPoolFields writes its values. A name added here needs a
// value there, and one more empty cell in its branch for a missing pool.
void AddPoolColumns(std::vector<std::string>& header, const std::string& prefix) {
    for (const char* name :
         {"relation", "blocks", "correct_with_face", "correct_without_face", "median_with_face_ms",
          "median_without_face_ms", "effect_ms", "effect_low_ms", "effect_high_ms"}) {
        header.push_back(prefix + "_" + name);
    }
}

// The two medians, the effect and its interval.
void AddPrimingMedians(std::vector<std::string>& row, const PrimingFigures& p) {
    row.push_back(Fixed(p.medianWithFace, 1));
    row.push_back(Fixed(p.medianWithoutFace, 1));
    row.push_back(Fixed(p.effect, 1));
    // Both ends come from one optional interval, so these two cells are filled or empty together,
    // whatever the cells before them hold.
    row.push_back(p.effectInterval ? Decimal(p.effectInterval->low, 1) : "");
    row.push_back(p.effectInterval ? Decimal(p.effectInterval->high, 1) : "");
}

// Writes nine cells whether or not the run has the pool, because the later columns are found by
// counting alone. A null pool means that the run has no faces of this duration.
void AddPoolFields(std::vector<std::string>& row, const PoolFigures* pool) {
    if (pool == nullptr) {
        row.insert(row.end(), 9, "");
        return;
    }
    const PrimingFigures& p = pool->priming;
    row.push_back(RelationName(pool->relation));
    row.push_back(std::to_string(pool->blocks));
    // The counts are the lengths of the two groups of trials behind the medians, so a group of 0
    // shows here even though its median cell is empty.
    row.push_back(std::to_string(p.withFace.size()));
    row.push_back(std::to_string(p.withoutFace.size()));
    AddPrimingMedians(row, p);
}

// Every condition runs its Left-right blocks at positions 1 to 8 and its
// Recognition blocks at 9 to 12, so a position's columns mean the same in
// every run.
constexpr uint32_t kLeftRightPositions = 8;
// The order is that of AddPrimingMedians, and the length also sets how many empty cells
// AddBlockFields writes, so names and values have to change together.
const std::vector<const char*> kLeftRightBlockColumns = {"median_with_face_ms",
                                                         "median_without_face_ms", "effect_ms",
                                                         "effect_low_ms", "effect_high_ms"};
const std::vector<const char*> kRecognitionBlockColumns = {"answered", "correct", "dprime"};

// The position decides which columns a block fills, never the block's own kind. A block whose kind
// does not match its position gets empty cells, five at positions up to 8 and three after that, so
// the row keeps its width.
void AddBlockFields(std::vector<std::string>& row, const BlockFigures& block) {
    if (block.position <= kLeftRightPositions) {
        if (block.recognition) {
            row.insert(row.end(), kLeftRightBlockColumns.size(), "");
            return;
        }
        AddPrimingMedians(row, block.priming);
        return;
    }
    if (!block.recognition) {
        row.insert(row.end(), kRecognitionBlockColumns.size(), "");
        return;
    }
    const RecognitionFigures& g = block.recognised;
    row.push_back(std::to_string(g.answered));
    row.push_back(std::to_string(g.correct));
    row.push_back(Fixed(g.dPrime, 4));
}

// A row of fields; typed holds the indexes of text fields that a person
// typed or that quote such text, which are written safe for spreadsheets.
std::string Line(const std::vector<std::string>& fields, const std::vector<size_t>& typed = {}) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        // Typed columns are matched by index, so moving a column means changing the indexes passed
        // in. The header passes none, and its names are written as ordinary fields.
        const bool isTyped = std::find(typed.begin(), typed.end(), i) != typed.end();
        line += isTyped ? CsvTypedText(fields[i]) : CsvField(fields[i]);
    }
    return line + "\r\n";
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        // The separator depends on the text gathered so far, not on the index, so empty texts at
        // the start leave no "; " behind: "" and "a" give "a".
        if (!joined.empty()) {
            joined += "; ";
        }
        joined += text;
    }
    return joined;
}

std::string JoinedFlags(const std::vector<Flag>& flags) {
    std::vector<std::string> texts;
    for (const Flag& flag : flags) {
        texts.push_back(flag.text);
    }
    return Joined(texts);
}

}  // namespace

// The one place where summary and page turn a double into fixed decimals, so both round alike:
// 12.34 with one decimal gives "12.3". snprintf cuts a number longer than the buffer instead of
// writing past it.
std::string Decimal(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The caller picks the text for a missing value: "" for the CSV, an en dash entity for the page.
// missing must not be null, since a std::string is made from it.
std::string Decimal(const std::optional<double>& value, int decimals, const char* missing) {
    return value ? Decimal(*value, decimals) : missing;
}

// Must name the columns in exactly the order in which SummaryRow pushes values. Nothing compares
// the two lengths, so a column added to one and not the other shifts every later cell under a
// wrong name.
std::string SummaryHeader() {
    std::vector<std::string> header = {"file",
                                       "run",
                                       "offset",
                                       "lab",
                                       "condition",
                                       "local_time",
                                       "age",
                                       "gender",
                                       "handedness",
                                       "blocks_started",
                                       "blocks_completed",
                                       "skipped_screens"};
    for (const char* prefix : kPoolPrefixes) {
        AddPoolColumns(header, prefix);
    }
    for (const char* name :
         {"recognition_answered", "recognition_correct", "recognition_share",
          "recognition_share_low", "recognition_share_high", "recognition_p",
          "recognition_positive_trials", "recognition_hits", "recognition_negative_trials",
          "recognition_false_alarms", "recognition_dprime"}) {
        header.push_back(name);
    }
    for (uint32_t position = 1; position <= kBlockPositions; ++position) {
        const std::string prefix = "block_" + std::to_string(position) + "_";
        // The same limit as in AddBlockFields: block_8_ gets the five Left-right names and
        // block_9_ the three Recognition names.
        const auto& names =
            position <= kLeftRightPositions ? kLeftRightBlockColumns : kRecognitionBlockColumns;
        for (const char* name : names) {
            header.push_back(prefix + name);
        }
    }
    for (const char* name : {"rt_fastest_ms", "rt_slowest_ms", "rt_too_fast", "rt_too_slow",
                             "correct_outside_rt_bounds", "left_right_answered",
                             "left_right_correct", "left_right_accuracy", "one_key_blocks",
                             "incomplete", "in_study", "left_out_because", "flags", "problems"}) {
        header.push_back(name);
    }
    return Line(header);
}

// Builds one line in header order. Text from the record is turned from Windows-1252 into UTF-8 and
// the file name goes through PathToUtf8, so the line does not mix encodings.
std::string SummaryRow(const RunFigures& run, const StudyEntry& entry,
                       const ExclusionRules& rules) {
    const ResultsRecord& r = run.record.record;
    std::vector<std::string> row = {PathToUtf8(SharedFileName(run.file)),
                                    std::to_string(run.record.run),
                                    std::to_string(run.record.offset),
                                    Cp1252ToUtf8(RecordText(r.labNumber, sizeof r.labNumber)),
                                    std::to_string(r.condition),
                                    IsoLocalTime(r.localTime),
                                    Cp1252ToUtf8(RecordText(r.age, sizeof r.age)),
                                    std::to_string(r.genderResult.answer),
                                    std::to_string(r.handednessResult.answer),
                                    std::to_string(run.check.blocksStarted),
                                    std::to_string(run.check.blocksCompleted),
                                    std::to_string(run.check.skippedScreens)};
    for (uint32_t duration : kPoolDurations) {
        // The pointer refers into run.pools, which stays unchanged while the row is made. It is
        // null when no pool has this duration, and the last pool that matches is the one used.
        const PoolFigures* pool = nullptr;
        for (const PoolFigures& p : run.pools) {
            pool = p.faceDuration == duration ? &p : pool;
        }
        AddPoolFields(row, pool);
    }
    const RecognitionFigures& g = run.recognition;
    row.push_back(std::to_string(g.answered));
    row.push_back(std::to_string(g.correct));
    row.push_back(Fixed(g.share, 4));
    row.push_back(g.shareInterval ? Decimal(g.shareInterval->low, 4) : "");
    row.push_back(g.shareInterval ? Decimal(g.shareInterval->high, 4) : "");
    // binomialP is a plain number with no missing state, so the count of answers decides whether
    // there was anything to test.
    row.push_back(g.answered > 0 ? Significant(g.binomialP) : "");
    row.push_back(std::to_string(g.positiveTrials));
    row.push_back(std::to_string(g.hits));
    row.push_back(std::to_string(g.negativeTrials));
    row.push_back(std::to_string(g.falseAlarms));
    row.push_back(Fixed(g.dPrime, 4));
    // Cells are appended in the order of run.blocks, so the header fits only if that list holds
    // one entry for each position, in ascending order.
    for (const BlockFigures& block : run.blocks) {
        AddBlockFields(row, block);
    }
    // The run's totals are summed from its blocks here, and oneKey counts blocks, not trials.
    uint32_t tooFast = 0;
    uint32_t tooSlow = 0;
    uint32_t outside = 0;
    uint32_t oneKey = 0;
    for (const BlockFigures& block : run.blocks) {
        tooFast += block.rtTooFast;
        tooSlow += block.rtTooSlow;
        outside += block.correctOutsideBounds;
        oneKey += OneKeyBlock(block) ? 1 : 0;
    }
    // The bounds are repeated in each row, so the counts after them can be read without knowing
    // which rules were in force.
    row.push_back(std::to_string(rules.fastestRt));
    row.push_back(std::to_string(rules.slowestRt));
    row.push_back(std::to_string(tooFast));
    row.push_back(std::to_string(tooSlow));
    row.push_back(std::to_string(outside));
    row.push_back(std::to_string(run.leftRightAnswered));
    row.push_back(std::to_string(run.leftRightCorrect));
    row.push_back(Fixed(run.leftRightAccuracy, 4));
    row.push_back(std::to_string(oneKey));
    row.push_back(IncompleteRun(run) ? "1" : "0");
    row.push_back(entry.enters ? "1" : "0");
    row.push_back(JoinedFlags(entry.leftOutBecause));
    row.push_back(Cp1252ToUtf8(JoinedFlags(run.flags)));
    row.push_back(Cp1252ToUtf8(Joined(run.check.problems)));
    // The file name, the lab and the age are typed; the flags and problems
    // may quote typed text.
    const size_t flagsColumn = row.size() - 2;
    // Indexes count from 0 in the row: file is 0, lab 3 and age 6. The flags and problems are
    // counted from the end, so blocks or figures added in the middle do not move them, but a
    // column added after them would.
    return Line(row, {0, 3, 6, flagsColumn, flagsColumn + 1});
}

}  // namespace results_tool
