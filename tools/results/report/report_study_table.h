// The study table: every figure across participants as one row, with the
// reason for each figure not computed. The page's section across
// participants and the file --study writes are both made from these rows, so
// that they cannot show different figures.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/export_columns.h"
#include "report/report_study.h"

namespace results_tool {

struct StudyRow {
    std::string measure;  // priming, relation_omnibus, relation_pair, awareness ...
    std::string label;    // the row in words, as the page names it
    std::string family;   // the tests p_adjusted is adjusted over
    std::string faceMs;
    std::string relation;
    std::string faceFrames;
    std::string condition;
    std::string face;
    std::string blocks;
    std::string conditions;
    std::optional<double> n;
    std::optional<double> count;
    std::optional<double> estimate;
    std::string unit;
    std::optional<double> ciLow;
    std::optional<double> ciHigh;
    std::optional<double> bootLow;
    std::optional<double> bootHigh;
    std::string statisticName;
    std::optional<double> statistic;
    std::optional<double> df;
    std::optional<double> df2;
    std::optional<double> p;
    std::optional<double> pAdjusted;
    std::string effectSizeName;
    std::optional<double> effectSize;
    std::optional<double> chanceRate;
    // "test: one participant; bootstrap: ...": why the empty cells are empty.
    std::string notComputed;
    int decimals = 1;  // of the estimate and its intervals on the page
};

std::vector<StudyRow> StudyRows(const StudyFigures& study);

// The columns of the study table, described for the codebook.
std::vector<ColumnInfo> StudyColumns();

// The rows as CSV (UTF-8, RFC 4180, CR LF), the header first.
std::string StudyCsv(const std::vector<StudyRow>& rows);

// A key naming the row on the page (data-figure), the same for the same
// figure in every report: measure, face_ms, relation, face_frames,
// condition and face joined by "/".
std::string StudyRowKey(const StudyRow& row);

}  // namespace results_tool
