// maskface-results report: the statistics, the summary CSV over runs whose
// figures are known by construction, and the page with its bad input. The
// expected figures are worked out here by other means than the tool's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/csv_cells.h"
#include "common/path_names.h"
#include "content/content.h"
#include "report/report.h"
#include "report/report_stats.h"
#include "report/report_study.h"
#include "report_runs.h"
#include "results_test_support.h"
#include "results_tool.h"

namespace {

namespace fs = std::filesystem;
using namespace results_tool;
using namespace results_test;

const ResultsContent kContent = {BlockDesigns, DesignAreaAt, ConditionTable};

// --- the statistics ------------------------------------------------------------

// The standard normal distribution function, from the C library's erfc.
double NormalCdf(double z) {
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

// Its inverse by bisection: slow and plain, a check on the rational
// approximation.
double ZByBisection(double p) {
    double low = -40;
    double high = 40;
    for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) / 2;
        (NormalCdf(mid) < p ? low : high) = mid;
    }
    return (low + high) / 2;
}

// The Wilson bounds as the roots of (k/n - p)^2 = z^2 p (1 - p) / n.
Interval WilsonByQuadratic(double k, double n) {
    const double z = 1.959963984540054;
    const double a = n + z * z;
    const double b = -(2 * k + z * z);
    const double c = k * k / n;
    const double root = std::sqrt(b * b - 4 * a * c);
    return {(-b - root) / (2 * a), (-b + root) / (2 * a)};
}

// The two-sided binomial p against one half with exact integer counts:
// the outcomes x with |x - n/2| >= |k - n/2|, over 2^n.
double BinomialPExactly(uint32_t k, uint32_t n) {
    std::vector<__int128> choose(n + 1, 0);
    choose[0] = 1;
    for (uint32_t row = 1; row <= n; ++row) {
        for (uint32_t x = row; x >= 1; --x) {
            choose[x] += choose[x - 1];
        }
    }
    const int64_t distance = std::abs(2 * static_cast<int64_t>(k) - static_cast<int64_t>(n));
    __int128 count = 0;
    __int128 total = 0;
    for (uint32_t x = 0; x <= n; ++x) {
        total += choose[x];
        if (std::abs(2 * static_cast<int64_t>(x) - static_cast<int64_t>(n)) >= distance) {
            count += choose[x];
        }
    }
    return static_cast<double>(count) / static_cast<double>(total);
}

TEST(ReportStats, MedianAndMean) {
    struct Case {
        std::vector<double> values;
        std::optional<double> median;
        std::optional<double> mean;
    };
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{7}, 7, 7},
        {{9, 1, 5}, 5, 5},
        {{4, 1, 3, 2}, 2.5, 2.5},
        {{700, 300, 300, 301}, 300.5, 400.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Median(c.values), c.median);
        EXPECT_EQ(Mean(c.values), c.mean);
    }
}

TEST(ReportStats, WilsonIntervalSolvesItsQuadratic) {
    const std::pair<uint32_t, uint32_t> cases[] = {{8, 10}, {66, 96}, {1, 24}, {12, 24}, {50, 50}};
    for (const auto& [k, n] : cases) {
        const Interval expected = WilsonByQuadratic(k, n);
        const std::optional<Interval> got = WilsonInterval95(k, n);
        ASSERT_TRUE(got);
        EXPECT_NEAR(got->low, expected.low, 1e-12) << k << "/" << n;
        EXPECT_NEAR(got->high, expected.high, 1e-12) << k << "/" << n;
    }
    // Printed in textbooks for 8 of 10: 0.490 to 0.943.
    EXPECT_NEAR(WilsonInterval95(8, 10)->low, 0.4902, 1e-4);
    EXPECT_NEAR(WilsonInterval95(8, 10)->high, 0.9433, 1e-4);
    EXPECT_FALSE(WilsonInterval95(0, 0));
}

TEST(ReportStats, BinomialTestCountsBothTails) {
    const std::pair<uint32_t, uint32_t> cases[] = {{12, 24}, {13, 24}, {18, 24}, {6, 24},
                                                   {0, 24},  {24, 24}, {66, 96}, {30, 96},
                                                   {96, 96}, {1, 1},   {5, 11}};
    for (const auto& [k, n] : cases) {
        const double expected = BinomialPExactly(k, n);
        EXPECT_NEAR(BinomialTestHalf(k, n) / expected, 1.0, 1e-9) << k << "/" << n;
    }
    EXPECT_EQ(BinomialTestHalf(0, 0), 1.0);
}

TEST(ReportStats, InverseNormalInvertsTheDistributionFunction) {
    EXPECT_NEAR(InverseNormalCdf(0.975), 1.959963984540054, 1e-14);
    EXPECT_EQ(InverseNormalCdf(0.5), 0.0);
    // Across the three ranges of the approximation, and far into the tails.
    for (double p : {1e-300, 1e-100, 1e-20, 1e-10, 1e-5, 0.001, 0.02, 0.0749, 0.075, 0.2, 0.37,
                     0.5001, 0.7, 0.925, 0.9251, 0.99, 0.999999}) {
        const double z = InverseNormalCdf(p);
        const double back = p < 0.5 ? NormalCdf(z) : 1 - NormalCdf(-z);
        EXPECT_NEAR(back / p, 1.0, 1e-12) << p;
        if (p >= 0.001) {  // 1 - p is exact enough to mirror
            EXPECT_NEAR(InverseNormalCdf(1 - p), -z, 1e-12) << p;
        }
    }
}

TEST(ReportStats, DPrimeWithTheLogLinearCorrection) {
    struct Case {
        uint32_t hits, signal, falseAlarms, noise;
    };
    const Case cases[] = {
        {12, 12, 0, 12}, {9, 12, 3, 12}, {6, 12, 6, 12}, {0, 12, 12, 12}, {39, 48, 21, 48}};
    for (const Case& c : cases) {
        const double expected = ZByBisection((c.hits + 0.5) / (c.signal + 1)) -
                                ZByBisection((c.falseAlarms + 0.5) / (c.noise + 1));
        EXPECT_NEAR(*DPrimeLogLinear(c.hits, c.signal, c.falseAlarms, c.noise), expected, 1e-9);
    }
    EXPECT_EQ(*DPrimeLogLinear(6, 12, 6, 12), 0.0);
    EXPECT_FALSE(DPrimeLogLinear(3, 12, 0, 0));
}

// The exact bootstrap distribution of median(a) - median(b) for tiny samples:
// every one of the n^n resamples of each, equally likely.
std::vector<double> AllResampledMedians(const std::vector<double>& values) {
    const size_t n = values.size();
    size_t count = 1;
    for (size_t i = 0; i < n; ++i) {
        count *= n;
    }
    std::vector<double> medians;
    for (size_t code = 0; code < count; ++code) {
        std::vector<double> drawn;
        for (size_t i = 0, rest = code; i < n; ++i, rest /= n) {
            drawn.push_back(values[rest % n]);
        }
        std::sort(drawn.begin(), drawn.end());
        medians.push_back(n % 2 ? drawn[n / 2] : (drawn[n / 2 - 1] + drawn[n / 2]) / 2);
    }
    return medians;
}

TEST(ReportStats, ResampledMedianHasTheDistributionOfEveryResample) {
    // Odd and even counts, ties, one value: the masses against the medians of
    // all n^n resamples, counted.
    const std::vector<std::vector<double>> samples = {{600, 650, 900},
                                                      {400, 410, 430, 700},
                                                      {500, 500, 520, 530, 530},
                                                      {7},
                                                      {650, 650, 650},
                                                      {1, 2, 2, 3, 5, 8},
                                                      {300, 300}};
    for (const std::vector<double>& sample : samples) {
        std::map<double, double> expected;
        const std::vector<double> medians = AllResampledMedians(sample);
        for (double m : medians) {
            expected[m] += 1.0 / static_cast<double>(medians.size());
        }
        std::map<double, double> got;
        double total = 0;
        for (const auto& [median, mass] : ResampledMedianMasses(sample)) {
            got[median] += mass;
            total += mass;
        }
        EXPECT_NEAR(total, 1.0, 1e-12);
        for (const auto& [median, mass] : expected) {
            EXPECT_NEAR(got[median], mass, 1e-12) << median << " of sample " << sample.size();
        }
        for (const auto& [median, mass] : got) {
            EXPECT_TRUE(expected.count(median) || mass < 1e-15) << median;
        }
    }
}

TEST(ReportStats, BootstrapIntervalMatchesTheExactBootstrapDistribution) {
    struct Case {
        std::vector<double> a, b;
    };
    const Case cases[] = {
        {{600, 650, 900}, {480, 500, 610}},
        {{400, 410, 430, 700}, {500, 505, 520}},
        {{650, 650, 650}, {500, 500}},
    };
    for (const Case& c : cases) {
        std::vector<double> differences;
        for (double ma : AllResampledMedians(c.a)) {
            for (double mb : AllResampledMedians(c.b)) {
                differences.push_back(ma - mb);
            }
        }
        std::sort(differences.begin(), differences.end());
        const double n = differences.size();
        // The exact percentiles, and how far their shares stand from 2.5 % and
        // 97.5 %: far enough that 10000 resamples cannot miss them.
        const auto percentile = [&](double share) {
            const auto first = std::lower_bound(differences.begin(), differences.end(),
                                                differences[std::ceil(share * n) - 1]);
            const auto last = std::upper_bound(first, differences.end(), *first);
            EXPECT_GT(share - (first - differences.begin()) / n, 0.006);
            EXPECT_GT((last - differences.begin()) / n - share, 0.006);
            return *first;
        };
        const std::optional<Interval> got = BootstrapMedianDifference95(c.a, c.b);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->low, percentile(0.025));
        EXPECT_EQ(got->high, percentile(0.975));
    }
    EXPECT_FALSE(BootstrapMedianDifference95({}, {500}));
}

// --- runs built with chosen keys and reaction times ----------------------------

// Reaction times of the fixture's Left-right blocks. With-face trials are
// correct at 480 or 520 ms, half each; without-face trials at two values
// that depend on the block's face duration. Each pair of values has equal
// counts, so the medians are the midpoints, and every bootstrap median lands
// on one of the two values or between them with a share far above 2.5 %.
constexpr double kWithFaceLow = 480;
constexpr double kWithFaceHigh = 520;
double WithoutFaceLow(uint32_t duration) {
    return duration == 80 ? 600 : 560;
}
double WithoutFaceHigh(uint32_t duration) {
    return duration == 80 ? 700 : 640;
}

// Trials 0 to n/2 - 1 of a Left-right list show a face. Trials 0 and 1 are
// answered wrong first (then corrected) at the given times; the others right.
void LeftRightBlock(ResultsRecord& r, uint32_t area, uint32_t duration, uint32_t wrongRt0,
                    uint32_t wrongRt1) {
    StartBlock(r, area);
    const uint32_t n = TrialsOf(area);
    for (uint32_t t = 0; t < n; ++t) {
        const uint32_t key = KeyOf(n, t);
        if (t < 2) {
            Answer(r, area, t, 1 - key, t == 0 ? wrongRt0 : wrongRt1);
        } else if (t < n / 2) {
            Answer(r, area, t, key, t % 2 == 0 ? kWithFaceLow : kWithFaceHigh);
        } else {
            Answer(r, area, t, key,
                   t % 2 == 0 ? WithoutFaceLow(duration) : WithoutFaceHigh(duration));
        }
    }
}

// A Recognition list: quarters 1 and 3 flash a positive face, 2 and 4 a
// negative one. "D" goes to the first hits positive trials and the first
// falseAlarms negative ones, "K" to the rest.
void RecognitionBlock(ResultsRecord& r, uint32_t area, uint32_t hits, uint32_t falseAlarms) {
    StartBlock(r, area);
    uint32_t positive = 0;
    uint32_t negative = 0;
    for (uint32_t t = 0; t < 24; ++t) {
        const bool isPositive = KeyOf(24, t) == 0;
        const uint32_t seen = isPositive ? positive++ : negative++;
        const bool saysD = seen < (isPositive ? hits : falseAlarms);
        Answer(r, area, t, saysD ? 0 : 1, 700);
    }
}

// Condition 2: positions 1 and 5 are the slow designs with the same
// expression (areas 1, 2), positions 2 to 4 and 6 to 8 the fast ones with the
// opposite expression (areas 11 to 16), 9 to 12 the Recognition blocks (23
// to 26). Block 2's two wrong first responses came after 120 and 3500 ms.
// Recognition: 12 hits and 0 false alarms, then 9 and 3, 6 and 6, and a block
// answered "D" throughout.
ResultsRecord CompleteRun(const char* lab) {
    ResultsRecord r = EmptyRun(2, lab);
    for (uint32_t area : {1u, 2u}) {
        LeftRightBlock(r, area, 80, 450, 500);
    }
    LeftRightBlock(r, 11, 40, 120, 3500);
    for (uint32_t area : {12u, 13u, 14u, 15u, 16u}) {
        LeftRightBlock(r, area, 40, 450, 500);
    }
    RecognitionBlock(r, 23, 12, 0);
    RecognitionBlock(r, 24, 9, 3);
    RecognitionBlock(r, 25, 6, 6);
    RecognitionBlock(r, 26, 12, 12);
    return r;
}

// Condition 3, left in its first block before any response.
ResultsRecord RunLeftInTheFirstBlock() {
    ResultsRecord r = EmptyRun(3, "77");
    StartBlock(r, 1);
    return r;
}

using Report = ResultsFolderTest;

// A figure of the CSV against its expected value, to the digits printed.
void ExpectFigure(const std::map<std::string, std::string>& row, const std::string& column,
                  double expected, double tolerance) {
    ASSERT_TRUE(row.count(column)) << column;
    ASSERT_FALSE(row.at(column).empty()) << column;
    EXPECT_NEAR(std::stod(row.at(column)), expected, tolerance) << column;
}

TEST_F(Report, SummaryHoldsTheFiguresTheRunsWereBuiltWith) {
    ResultsRecord interrupted = AnotherRun(RunLeftInTheFirstBlock());
    interrupted.endTick = 0;
    const std::string bin =
        WriteFile("results.bin",
                  Bytes(CompleteRun("485")) + Bytes(RunLeftInTheFirstBlock()) + Bytes(interrupted));
    ASSERT_EQ(Run({"report", bin, "--out", Path("report.html"), "--summary", Path("summary.csv")}),
              kAllWell)
        << err_;
    const auto rows = CsvRecords(Path("summary.csv"));
    ASSERT_EQ(rows.size(), 3u);

    const auto& full = rows[0];
    const std::map<std::string, std::string> facts = {
        {"run", "1"},
        {"offset", "0"},
        {"lab", "485"},
        {"condition", "2"},
        {"local_time", "2026-12-18T09:30:00.000"},
        {"age", "23"},
        {"gender", "1"},
        {"handedness", "2"},
        {"blocks_started", "12"},
        {"blocks_completed", "12"},
        {"skipped_screens", "0"},
        {"slow_relation", "same"},
        {"slow_blocks", "2"},
        {"slow_correct_with_face", "12"},  // 2 blocks of 8 with a face, 2 wrong each
        {"slow_correct_without_face", "16"},
        {"fast_relation", "opposite"},
        {"fast_blocks", "6"},
        {"fast_correct_with_face", "60"},  // 6 blocks of 12, 2 wrong each
        {"fast_correct_without_face", "72"},
        {"recognition_answered", "96"},
        {"recognition_correct", "66"},  // 24 + 18 + 12 + 12
        {"recognition_positive_trials", "48"},
        {"recognition_hits", "39"},  // 12 + 9 + 6 + 12
        {"recognition_negative_trials", "48"},
        {"recognition_false_alarms", "21"},  // 0 + 3 + 6 + 12
        {"rt_fastest_ms", "150"},
        {"rt_slowest_ms", "3000"},
        {"rt_too_fast", "1"},
        {"rt_too_slow", "1"},
        {"correct_outside_rt_bounds", "0"},  // both were wrong first responses
        {"left_right_answered", "176"},      // 2 blocks of 16, 6 of 24
        {"left_right_correct", "160"},       // 2 wrong in each
        {"left_right_accuracy", "0.9091"},
        {"one_key_blocks", "1"},
        {"incomplete", "0"},
        {"in_study", "1"},
        {"left_out_because", ""},
        {"problems", ""},
    };
    for (const auto& [column, value] : facts) {
        EXPECT_EQ(full.at(column), value) << column;
    }
    // Medians are the midpoints of the two values; the effect is without minus
    // with; the interval's ends are the extreme medians (the lower value of
    // one group against the higher of the other), each far above 2.5 %.
    ExpectFigure(full, "slow_median_with_face_ms", 500, 0.05);
    ExpectFigure(full, "slow_median_without_face_ms", 650, 0.05);
    ExpectFigure(full, "slow_effect_ms", 150, 0.05);
    ExpectFigure(full, "slow_effect_low_ms", 600 - 520, 0.05);
    ExpectFigure(full, "slow_effect_high_ms", 700 - 480, 0.05);
    ExpectFigure(full, "fast_median_with_face_ms", 500, 0.05);
    ExpectFigure(full, "fast_median_without_face_ms", 600, 0.05);
    ExpectFigure(full, "fast_effect_ms", 100, 0.05);
    ExpectFigure(full, "fast_effect_low_ms", 560 - 520, 0.05);
    ExpectFigure(full, "fast_effect_high_ms", 640 - 480, 0.05);

    // Per block position: every Left-right block has the values of its face
    // duration, every Recognition block its chosen hits and false alarms.
    for (uint32_t position = 1; position <= 8; ++position) {
        const std::string block = "block_" + std::to_string(position) + "_";
        const bool slow = position == 1 || position == 5;
        ExpectFigure(full, block + "median_with_face_ms", 500, 0.05);
        ExpectFigure(full, block + "effect_ms", slow ? 150 : 100, 0.05);
        ExpectFigure(full, block + "effect_low_ms", slow ? 80 : 40, 0.05);
        ExpectFigure(full, block + "effect_high_ms", slow ? 220 : 160, 0.05);
    }
    const uint32_t blockHits[] = {12, 9, 6, 12};
    const uint32_t blockFalseAlarms[] = {0, 3, 6, 12};
    for (uint32_t k = 0; k < 4; ++k) {
        const std::string block = "block_" + std::to_string(9 + k) + "_";
        EXPECT_EQ(full.at(block + "answered"), "24");
        EXPECT_EQ(full.at(block + "correct"),
                  std::to_string(blockHits[k] + 12 - blockFalseAlarms[k]));
        ExpectFigure(full, block + "dprime",
                     ZByBisection((blockHits[k] + 0.5) / 13) -
                         ZByBisection((blockFalseAlarms[k] + 0.5) / 13),
                     0.00005);
    }

    const Interval wilson = WilsonByQuadratic(66, 96);
    ExpectFigure(full, "recognition_share", 66.0 / 96, 0.00005);
    ExpectFigure(full, "recognition_share_low", wilson.low, 0.00005);
    ExpectFigure(full, "recognition_share_high", wilson.high, 0.00005);
    const double p = BinomialPExactly(66, 96);
    ExpectFigure(full, "recognition_p", p, p * 0.0005);
    ExpectFigure(full, "recognition_dprime", ZByBisection(39.5 / 49) - ZByBisection(21.5 / 49),
                 0.00005);
    const std::string& flags = full.at("flags");
    for (const char* flag : {"block 2: 1 first reaction time under 150 ms",
                             "block 2: 1 first reaction time over 3000 ms",
                             "block 12: key \"D\" for 24 of 24 first responses (100 %)"}) {
        EXPECT_NE(flags.find(flag), std::string::npos) << flag << " in " << flags;
    }

    // The run left before its first response: nothing to compute, and said so.
    const auto& left = rows[1];
    EXPECT_EQ(left.at("blocks_started"), "1");
    EXPECT_EQ(left.at("blocks_completed"), "0");
    EXPECT_EQ(left.at("slow_relation"), "same");
    EXPECT_EQ(left.at("fast_relation"), "neutral");
    EXPECT_EQ(left.at("fast_blocks"), "0");
    for (const char* column :
         {"slow_median_with_face_ms", "slow_effect_ms", "slow_effect_low_ms", "fast_effect_ms",
          "recognition_share", "recognition_p", "recognition_dprime"}) {
        EXPECT_EQ(left.at(column), "") << column;
    }
    EXPECT_EQ(left.at("recognition_answered"), "0");
    EXPECT_EQ(left.at("block_1_effect_ms"), "");
    EXPECT_EQ(left.at("block_9_answered"), "0");
    EXPECT_EQ(left.at("block_9_dprime"), "");
    EXPECT_NE(left.at("flags").find("no block completed"), std::string::npos);
    EXPECT_NE(left.at("flags").find("block 1 not completed: no trial answered"), std::string::npos);
    EXPECT_NE(left.at("flags").find("block 12 not reached"), std::string::npos);
    EXPECT_EQ(left.at("flags").find("interrupted"), std::string::npos);
    EXPECT_EQ(
        rows[2].at("flags").find("interrupted after screen 38 of 39 (age question): the run never "
                                 "reached its save step"),
        0u)
        << rows[2].at("flags");
}

TEST_F(Report, RecordTextsCannotInjectMarkup) {
    ResultsRecord r = CompleteRun("<script>alert(1)</script>");
    std::strcpy(r.age, "\"><img src=x onerror=alert(1)> &amp;");
    const std::string bin = WriteFile("results.bin", Bytes(r));
    ASSERT_EQ(Run({"report", bin, "--out", Path("report.html")}), kAllWell) << err_;
    const std::string page = ReadAll(Path("report.html"));
    EXPECT_EQ(Count(page, "<script"), 0u);
    EXPECT_EQ(Count(page, "<img"), 0u);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("&quot;&gt;&lt;img src=x onerror=alert(1)&gt; &amp;amp;"),
              std::string::npos);
}

TEST_F(Report, BadInputIsNamedOnThePageAndInTheExitStatus) {
    ResultsRecord damaged = CompleteRun("12");
    damaged.reservedB = 1;
    const std::string good = WriteFile("good.bin", Bytes(CompleteRun("11")));
    const std::string torn = WriteFile("torn.bin", Bytes(damaged) + std::string(100, 'x'));
    const std::string empty = WriteFile("empty.bin", "");
    const std::string foreign =
        WriteFile("foreign.bin", std::string(sizeof(ResultsRecord), '\xFF'));
    const std::string shortFile = WriteFile("notes.txt", "not a results file");
    const std::string left = WriteFile("left.bin", Bytes(RunLeftInTheFirstBlock()));
    const std::string missing = Path("missing.bin");

    EXPECT_EQ(Run({"report", good, left, "--out", Path("ok.html")}), kAllWell) << err_;
    ASSERT_EQ(Run({"report", good, torn, empty, foreign, shortFile, missing, left, "--out",
                   Path("report.html"), "--summary", Path("summary.csv")}),
              kDamagedInput);
    const std::string page = ReadAll(Path("report.html"));
    ExpectSelfContained(page);

    // Every run: the good one, the damaged one before the torn tail, the one
    // left early; every damaged record, in the checker's words; every file.
    EXPECT_EQ(Count(page, "<section class=\"run\""), 3u);
    for (const std::string& text :
         {std::string("torn tail at offset 18030, 100 bytes"), std::string("reservedB is not 0"),
          std::string("empty, holds no record"), std::string("condition 4294967295 is not 1 to 6"),
          std::string("not a results record, left out"),
          std::string("not a results file: 18 bytes, less than one 18030-byte record"),
          std::string("cannot open: No such file or directory"), std::string("no block completed"),
          std::string("block 1 not completed: no trial answered"), good, torn, empty, foreign,
          shortFile, missing, left}) {
        EXPECT_NE(page.find(HtmlEscape(text)), std::string::npos) << text;
    }
    const auto rows = CsvRecords(Path("summary.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].at("file"), SharedFileName(torn));
    EXPECT_EQ(rows[1].at("problems"), "reservedB is not 0");
    EXPECT_NE(rows[2].at("flags").find("no block completed"), std::string::npos);

    // Nothing but damage: still a page that says so, and a header-only CSV.
    ASSERT_EQ(Run({"report", empty, "--out", Path("empty.html"), "--summary", Path("empty.csv")}),
              kDamagedInput);
    EXPECT_NE(ReadAll(Path("empty.html")).find("The input holds no run."), std::string::npos);
    EXPECT_EQ(ReadAll(Path("empty.csv")), SummaryHeader());
}

TEST_F(Report, CommandLineMistakesAndUnwritableOutputs) {
    const std::string bin = WriteFile("results.bin", Bytes(CompleteRun("1")));
    const std::vector<std::vector<std::string>> usage = {{"report"},
                                                         {"report", bin},
                                                         {"report", "--out", Path("r.html")},
                                                         {"report", bin, "--out"},
                                                         {"report", bin, "--html", Path("r.html")}};
    for (const auto& args : usage) {
        EXPECT_EQ(Run(args), kUsageOrOutput);
        EXPECT_NE(err_.find("usage:"), std::string::npos);
    }
    const std::string bytes = ReadAll(bin);
    EXPECT_EQ(Run({"report", bin, "--out", bin}), kUsageOrOutput);
    EXPECT_EQ(Run({"report", bin, "--out", Path("r.html"), "--summary", Path("./results.bin")}),
              kUsageOrOutput);
    EXPECT_EQ(Run({"report", bin, "--out", Path("same"), "--summary", Path("same")}),
              kUsageOrOutput);
    EXPECT_EQ(ReadAll(bin), bytes);
    EXPECT_EQ(Run({"report", bin, "--out", Path("no-such-folder/r.html")}), kUsageOrOutput);
    EXPECT_NE(err_.find("cannot create"), std::string::npos) << err_;
}

// --- across participants ---------------------------------------------------------

// Student's t distribution function by Simpson's rule over its density: slow
// and plain, a check on the library's.
double StudentTCdf(double x, double nu) {
    const double c =
        std::exp(std::lgamma((nu + 1) / 2) - std::lgamma(nu / 2)) / std::sqrt(nu * M_PI);
    const auto density = [&](double t) { return c * std::pow(1 + t * t / nu, -(nu + 1) / 2); };
    const int steps = 20000;
    const double h = std::fabs(x) / steps;
    double sum = density(0) + density(std::fabs(x));
    for (int i = 1; i < steps; ++i) {
        sum += (i % 2 ? 4 : 2) * density(i * h);
    }
    const double half = sum * h / 3;
    return x >= 0 ? 0.5 + half : 0.5 - half;
}

double TQuantileByBisection(double p, double nu) {
    double low = -50;
    double high = 50;
    for (int i = 0; i < 100; ++i) {
        const double mid = (low + high) / 2;
        (StudentTCdf(mid, nu) < p ? low : high) = mid;
    }
    return (low + high) / 2;
}

TEST(ReportStats, StudentTAgainstItsDensityAndPrintedTables) {
    for (double nu : {1.0, 4.0, 17.0, 35.0, 120.0}) {
        EXPECT_NEAR(StudentTQuantile(0.975, nu), TQuantileByBisection(0.975, nu), 1e-6) << nu;
    }
    // Printed in every table: t(0.975) with 10 degrees of freedom.
    EXPECT_NEAR(StudentTQuantile(0.975, 10), 2.228139, 1e-6);
    // Nine values with mean 3 and standard deviation 3 (1 to 5 and their
    // images): t = 3, p from the distribution by integration.
    const std::vector<double> values = {0, 1, 2, 3, 3, 3, 4, 5, 6};
    double mean = 3;
    double squares = 0;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    const double sd = std::sqrt(squares / 8);
    const std::optional<TTest> test = OneSampleTTest(values);
    ASSERT_TRUE(test);
    EXPECT_NEAR(test->estimate, mean, 1e-12);
    EXPECT_NEAR(*test->t, mean / (sd / 3), 1e-12);
    EXPECT_NEAR(*test->p, 2 * (1 - StudentTCdf(mean / (sd / 3), 8)), 1e-7);
    EXPECT_NEAR(*test->effectSize, mean / sd, 1e-12);
    EXPECT_NEAR(test->interval->low, mean - TQuantileByBisection(0.975, 8) * sd / 3, 1e-6);
    // Too few values or no spread: no test, never a division by zero.
    EXPECT_FALSE(OneSampleTTest({4}));
    const std::optional<TTest> flat = OneSampleTTest({2, 2, 2});
    ASSERT_TRUE(flat);
    EXPECT_FALSE(flat->t);
    EXPECT_FALSE(flat->p);
    EXPECT_FALSE(WelchTTest({1, 2}, {3}));
}

// Thirty-six participants, six per condition, with effects known by
// construction.
std::vector<Participant> Study() {
    std::vector<Participant> study;
    for (uint32_t k = 0; k < 36; ++k) {
        study.push_back(Simulate({k % 6 + 1, k + 1}));
    }
    return study;
}

struct ExpectedTest {
    double mean;
    double low;
    double high;
    double p;
    double dz;
};

ExpectedTest ByHand(const std::vector<double>& values) {
    const double n = values.size();
    double mean = 0;
    for (double v : values) {
        mean += v / n;
    }
    double squares = 0;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    const double sd = std::sqrt(squares / (n - 1));
    const double se = sd / std::sqrt(n);
    const double half = TQuantileByBisection(0.975, n - 1) * se;
    return {mean, mean - half, mean + half, 2 * (1 - StudentTCdf(std::fabs(mean / se), n - 1)),
            mean / sd};
}

std::vector<RunFigures> Measured(const std::vector<ResultsRecord>& records,
                                 const ExclusionRules& rules) {
    std::vector<RunFigures> runs;
    for (size_t i = 0; i < records.size(); ++i) {
        const FileRecord file{static_cast<uint32_t>(i + 1), i * sizeof(ResultsRecord), records[i]};
        runs.push_back(
            MeasureRun("study.bin", file, CheckRecord(records[i], kContent), kContent, rules));
    }
    return runs;
}

const StudyGroup* GroupOf(const StudyFigures& study, Relation relation, uint32_t duration) {
    for (const StudyGroup& group : study.groups) {
        if (group.relation == relation && group.faceDuration == duration) {
            return &group;
        }
    }
    return nullptr;
}

TEST(ReportStudy, FindsTheTrueEffectAndNoneWhereThereIsNone) {
    const std::vector<Participant> participants = Study();
    std::vector<ResultsRecord> records;
    for (const Participant& p : participants) {
        records.push_back(p.record);
    }
    const std::vector<RunFigures> runs = Measured(records, {});
    const StudyFigures study = MeasureStudy(runs, {});
    EXPECT_EQ(study.entered, 36u);
    // Two relations at 80 ms, three at 40 ms pooled and three at each of its
    // three face-frame levels.
    ASSERT_EQ(study.groups.size(), 14u);

    struct Case {
        Relation relation;
        uint32_t duration;
        std::vector<uint32_t> conditions;
        bool effectExists;
    };
    const Case cases[] = {
        {Relation::same, 80, {1, 2, 3}, true},  {Relation::opposite, 80, {4, 5, 6}, true},
        {Relation::same, 40, {1, 4}, false},    {Relation::opposite, 40, {2, 5}, false},
        {Relation::neutral, 40, {3, 6}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(RelationName(c.relation)) + " " + std::to_string(c.duration));
        const StudyGroup* group = GroupOf(study, c.relation, c.duration);
        ASSERT_TRUE(group);
        EXPECT_EQ(group, &study.groups[i]) << "groups stand slow first, same, opposite, neutral";
        EXPECT_EQ(group->conditions, c.conditions);
        std::vector<double> effects;
        for (const Participant& p : participants) {
            if (RelationIn(p.record.condition, c.duration) == c.relation) {
                effects.push_back(p.effect.at(c.duration));
            }
        }
        ASSERT_EQ(group->effects.size(), effects.size());
        const ExpectedTest expected = ByHand(effects);
        ASSERT_TRUE(group->test);
        EXPECT_NEAR(group->test->estimate, expected.mean, 1e-9);
        EXPECT_NEAR(group->test->interval->low, expected.low, 1e-5);
        EXPECT_NEAR(group->test->interval->high, expected.high, 1e-5);
        EXPECT_NEAR(*group->test->p, expected.p, 1e-6);
        EXPECT_NEAR(*group->test->effectSize, expected.dz, 1e-9);
        const bool excludesZero = expected.low > 0 || expected.high < 0;
        EXPECT_EQ(excludesZero, c.effectExists);
        // The bootstrap over participants agrees with the t interval about 0
        // and lies near it.
        ASSERT_TRUE(group->bootstrap);
        EXPECT_EQ(group->bootstrap->low > 0 || group->bootstrap->high < 0, c.effectExists);
        EXPECT_NEAR(group->bootstrap->low, expected.low, (expected.high - expected.low) * 0.2);
        EXPECT_NEAR(group->bootstrap->high, expected.high, (expected.high - expected.low) * 0.2);
    }

    // Between participants: slow same against slow opposite differs by the
    // 80 ms the fixture put in; Welch's test by hand.
    ASSERT_EQ(study.comparisons.size(), 13u);  // one slow pair, three fast ones per level
    const StudyComparison& slow = study.comparisons[0];
    const std::vector<double>& a = study.groups[slow.first].effects;
    const std::vector<double>& b = study.groups[slow.second].effects;
    const ExpectedTest ea = ByHand(a);
    const ExpectedTest eb = ByHand(b);
    const auto variance = [](const std::vector<double>& v, double mean) {
        double squares = 0;
        for (double x : v) {
            squares += (x - mean) * (x - mean);
        }
        return squares / (v.size() - 1) / v.size();
    };
    const double va = variance(a, ea.mean);
    const double vb = variance(b, eb.mean);
    const double df = (va + vb) * (va + vb) / (va * va / (a.size() - 1) + vb * vb / (b.size() - 1));
    ASSERT_TRUE(slow.test);
    EXPECT_NEAR(slow.test->estimate, ea.mean - eb.mean, 1e-9);
    EXPECT_NEAR(slow.test->degreesOfFreedom, df, 1e-9);
    EXPECT_NEAR(*slow.test->p, 2 * (1 - StudentTCdf((ea.mean - eb.mean) / std::sqrt(va + vb), df)),
                1e-6);
    EXPECT_GT(slow.test->interval->low, 0);
    for (size_t k = 1; k < 4; ++k) {
        ASSERT_TRUE(study.comparisons[k].test);
        EXPECT_LT(study.comparisons[k].test->interval->low, 0) << k;
        EXPECT_GT(study.comparisons[k].test->interval->high, 0) << k;
    }

    // Awareness by face duration, never pooled over durations: block 9 holds
    // the 80 ms faces, blocks 10 to 12 the 40 ms ones at 10, 5 and 1 face
    // frames. d' of each run by hand from the blocks' counts.
    struct AwarenessCase {
        uint32_t duration;
        uint32_t frames;  // 0: the duration's blocks pooled
        std::vector<uint32_t> positions;
    };
    const AwarenessCase awarenessCases[] = {
        {80, 10, {9}}, {40, 0, {10, 11, 12}}, {40, 10, {10}}, {40, 5, {11}}, {40, 1, {12}}};
    ASSERT_EQ(study.awareness.size(), std::size(awarenessCases));
    for (size_t i = 0; i < std::size(awarenessCases); ++i) {
        const AwarenessCase& c = awarenessCases[i];
        const AwarenessFigures& figures = study.awareness[i];
        SCOPED_TRACE("awareness " + std::to_string(c.duration) + " ms, frames " +
                     std::to_string(c.frames));
        EXPECT_EQ(figures.faceDuration, c.duration);
        EXPECT_EQ(figures.facesShown, c.frames);
        EXPECT_EQ(figures.positions, c.positions);
        std::vector<double> dPrimes;
        uint32_t above = 0;
        for (const RunFigures& run : runs) {
            RecognitionFigures g;
            for (uint32_t position : c.positions) {
                const RecognitionFigures& recognised = run.blocks[position - 1].recognised;
                g.hits += recognised.hits;
                g.positiveTrials += recognised.positiveTrials;
                g.falseAlarms += recognised.falseAlarms;
                g.negativeTrials += recognised.negativeTrials;
                g.correct += recognised.correct;
                g.answered += recognised.answered;
            }
            dPrimes.push_back(ZByBisection((g.hits + 0.5) / (g.positiveTrials + 1)) -
                              ZByBisection((g.falseAlarms + 0.5) / (g.negativeTrials + 1)));
            above += 2 * g.correct > g.answered && BinomialPExactly(g.correct, g.answered) < 0.05;
        }
        const ExpectedTest aware = ByHand(dPrimes);
        ASSERT_TRUE(figures.test);
        EXPECT_NEAR(figures.test->estimate, aware.mean, 1e-7);
        EXPECT_NEAR(*figures.test->p, aware.p, 1e-6);
        EXPECT_EQ(figures.withRecognition, 36u);
        EXPECT_EQ(figures.aboveChance, above);
        // Guessing alone: for n trials, the chance of k or more correct where
        // k is the fewest that pass, by exact counts.
        const uint32_t n = 24 * static_cast<uint32_t>(c.positions.size());
        uint32_t k = n / 2 + 1;
        while (BinomialPExactly(k, n) >= 0.05) {
            ++k;
        }
        double guess = 0;
        for (uint32_t x = k; x <= n; ++x) {
            guess += std::exp(std::lgamma(n + 1.0) - std::lgamma(x + 1.0) -
                              std::lgamma(n - x + 1.0) - n * std::log(2.0));
        }
        EXPECT_NEAR(figures.aboveChanceByGuessing, guess, 1e-12);
    }
}

// Welch's analysis of variance and Holm's adjustment against figures worked
// out by hand (Welch's 1951 formulas written out here; Holm's steps for four
// p values).
TEST(ReportStats, WelchAnovaAndHolmByHand) {
    const std::vector<std::vector<double>> groups = {{1, 2, 3, 4}, {2, 4, 6, 8, 10}, {5, 6, 7}};
    // Means 2.5, 6, 6; variances 5/3, 10, 1; weights n / variance.
    const double w[] = {4 / (5.0 / 3), 5 / 10.0, 3 / 1.0};
    const double m[] = {2.5, 6, 6};
    const double n[] = {4, 5, 3};
    const double wSum = w[0] + w[1] + w[2];
    const double grand = (w[0] * m[0] + w[1] * m[1] + w[2] * m[2]) / wSum;
    double a = 0;
    double lambda = 0;
    for (int i = 0; i < 3; ++i) {
        a += w[i] * (m[i] - grand) * (m[i] - grand) / 2;
        lambda += (1 - w[i] / wSum) * (1 - w[i] / wSum) / (n[i] - 1);
    }
    const double f = a / (1 + 2.0 * 1 / 8 * lambda);
    const double df2 = 8 / (3 * lambda);
    const WelchAnova anova = WelchOneWayAnova(groups, {"a", "b", "c"});
    ASSERT_TRUE(anova.f && anova.p);
    EXPECT_NEAR(*anova.f, f, 1e-12);
    EXPECT_EQ(*anova.df1, 2);
    EXPECT_NEAR(*anova.df2, df2, 1e-12);
    EXPECT_GT(*anova.p, 0.0);
    EXPECT_LT(*anova.p, 1.0);
    // Between over total sums of squares: grand mean 58 / 12.
    const double overall = 58.0 / 12;
    const double between = 4 * std::pow(2.5 - overall, 2) + 5 * std::pow(6 - overall, 2) +
                           3 * std::pow(6 - overall, 2);
    double total = 0;
    for (const auto& g : groups) {
        for (double v : g) {
            total += (v - overall) * (v - overall);
        }
    }
    EXPECT_NEAR(*anova.etaSquared, between / total, 1e-12);
    // Two groups: Welch's F is Welch's t squared, with the same p.
    const WelchAnova two = WelchOneWayAnova({groups[0], groups[1]}, {"a", "b"});
    const std::optional<TTest> t = WelchTTest(groups[0], groups[1]);
    EXPECT_NEAR(*two.f, *t->t * *t->t, 1e-9);
    EXPECT_NEAR(*two.df2, t->degreesOfFreedom, 1e-9);
    EXPECT_NEAR(*two.p, *t->p, 1e-9);
    // A group without spread or of one: no test, with the group named.
    EXPECT_FALSE(WelchOneWayAnova({{1, 2}, {3, 3, 3}}, {"same", "opposite"}).f);
    EXPECT_EQ(WelchOneWayAnova({{1, 2}, {3, 3, 3}}, {"same", "opposite"}).notComputed,
              std::string("opposite: ") + kNoSpread);
    EXPECT_EQ(WelchOneWayAnova({{1, 2}, {3}}, {"same", "opposite"}).notComputed,
              std::string("opposite: ") + kOneParticipant);

    // Holm: 0.01, 0.04, 0.03, 0.5 -> sorted 0.01 x 4, 0.03 x 3, 0.04 x 2,
    // 0.5 x 1, each at least the one before; a missing p stays missing and
    // does not count.
    const auto holm = HolmAdjusted({0.01, 0.04, std::nullopt, 0.03, 0.5});
    ASSERT_EQ(holm.size(), 5u);
    EXPECT_NEAR(*holm[0], 0.04, 1e-15);
    EXPECT_NEAR(*holm[3], 0.09, 1e-15);
    EXPECT_NEAR(*holm[1], 0.09, 1e-15);  // 0.08, raised to the one before
    EXPECT_FALSE(holm[2]);
    EXPECT_NEAR(*holm[4], 0.5, 1e-15);
    EXPECT_NEAR(*HolmAdjusted({0.6, 0.7})[0], 1.0, 0);  // at most 1

    // Guessing over 96 trials: the fewest correct that pass (p < 0.05) by
    // exact counts, and the chance of reaching them, 1.6 %, not 2.5 %.
    uint32_t fewest = 49;
    while (BinomialPExactly(fewest, 96) >= 0.05) {
        ++fewest;
    }
    double tail = 0;
    for (uint32_t x = fewest; x <= 96; ++x) {
        tail += std::exp(std::lgamma(97.0) - std::lgamma(x + 1.0) - std::lgamma(97.0 - x) -
                         96 * std::log(2.0));
    }
    EXPECT_NEAR(AboveChanceByGuessing(96), tail, 1e-12);
    EXPECT_NEAR(AboveChanceByGuessing(96), 0.016, 0.0005);
    EXPECT_EQ(AboveChanceByGuessing(0), 0);
}

// --- the edges: no figure where the data cannot give one -------------------------

// The runs of one edge case, measured and made into the study table.
struct EdgeCase {
    std::string name;
    std::vector<ResultsRecord> records;
    ExclusionRules rules;
};

// Every number of the table is one a reader would accept as a result: finite,
// and never the residue of a division by no spread; every empty figure has
// its reason.
void ExpectNoFigureFromNothing(const std::vector<StudyRow>& rows) {
    for (const StudyRow& row : rows) {
        SCOPED_TRACE(row.measure + " " + row.label);
        for (const std::optional<double>* v :
             {&row.estimate, &row.ciLow, &row.ciHigh, &row.bootLow, &row.bootHigh, &row.statistic,
              &row.df, &row.df2, &row.p, &row.pAdjusted, &row.effectSize, &row.chanceRate}) {
            if (*v) {
                EXPECT_TRUE(std::isfinite(**v));
                EXPECT_LT(std::fabs(**v), 1e5);
            }
        }
        const bool tested = !row.statisticName.empty() && row.statisticName != "count";
        if (tested && !row.p) {
            EXPECT_FALSE(row.notComputed.empty());
        }
        if (!row.estimate && row.measure != "relation_omnibus") {
            EXPECT_NE(row.notComputed.find("estimate"), std::string::npos);
        }
        if (row.estimate && row.bootLow == std::nullopt && !row.statisticName.empty() &&
            row.statisticName == "t") {
            EXPECT_NE(row.notComputed.find("bootstrap"), std::string::npos);
        }
    }
}

const StudyRow* RowOf(const std::vector<StudyRow>& rows, const std::string& measure,
                      const std::string& faceMs, const std::string& relation,
                      const std::string& frames) {
    for (const StudyRow& row : rows) {
        if (row.measure == measure && row.faceMs == faceMs && row.relation == relation &&
            row.faceFrames == frames) {
            return &row;
        }
    }
    return nullptr;
}

TEST(ReportStudy, EveryFigureAtItsEdgesIsComputedOrGivesItsReason) {
    // Twelve participants alike to the last trial: every effect and every
    // d' the same, so no spread.
    std::vector<ResultsRecord> alike;
    for (uint32_t k = 0; k < 12; ++k) {
        alike.push_back(AnotherRun(CompleteRun("A"), 10 + k));
    }
    // A run with every Left-right first response wrong, kept by a minimum of
    // 0, and one that recognised every face and one none (in every block).
    ResultsRecord allWrong = EmptyRun(2, "W");
    for (uint32_t position = 1; position <= 12; ++position) {
        const uint32_t area = DesignAreaAt(2, position);
        StartBlock(allWrong, area);
        for (uint32_t t = 0; t < TrialsOf(area); ++t) {
            Answer(allWrong, area, t, 1 - KeyOf(TrialsOf(area), t), 600);
        }
    }
    ResultsRecord perfect = CompleteRun("P");
    ResultsRecord blind = AnotherRun(CompleteRun("Z"), 7);
    for (uint32_t area : {23u, 24u, 25u, 26u}) {
        RecognitionBlock(perfect, area, 12, 0);
        RecognitionBlock(blind, area, 0, 12);
    }
    ExclusionRules anyAccuracy;
    anyAccuracy.minimumAccuracy = 0;
    ExclusionRules noTimeKept;  // every correct response faster than 2000 ms
    noTimeKept.fastestRt = 2000;
    ExclusionRules noPractice;
    noPractice.leavePracticeOut = true;
    const EdgeCase cases[] = {
        {"identical participants", alike, {}},
        {"one participant", {CompleteRun("1")}, {}},
        {"two participants", {CompleteRun("1"), LifelikeRun(2, "2", 5)}, {}},
        {"no trial left after the bounds", {CompleteRun("1"), LifelikeRun(2, "2", 5)}, noTimeKept},
        {"no correct Left-right response", {allWrong, AnotherRun(allWrong, 3)}, anyAccuracy},
        {"perfect and zero recognition", {perfect, blind}, {}},
        {"one relation only (condition 1)",
         {LifelikeRun(1, "1", 1), LifelikeRun(1, "2", 2), LifelikeRun(1, "3", 3)},
         {}},
        {"practice blocks left out", {LifelikeRun(1, "1", 1), LifelikeRun(4, "2", 2)}, noPractice},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StudyFigures study = MeasureStudy(Measured(c.records, c.rules), c.rules);
        const std::vector<StudyRow> rows = StudyRows(study);
        ExpectNoFigureFromNothing(rows);
        const StudyRow* slow = RowOf(rows, "priming", "80",
                                     c.name.find("(condition 1)") != std::string::npos ||
                                             c.name.find("practice") != std::string::npos
                                         ? "same"
                                         : RelationName(Relation::same),
                                     "10");
        const StudyRow* aware = RowOf(rows, "awareness", "80", "", "10");
        const StudyRow* aware40 = RowOf(rows, "awareness", "40", "", "all");
        ASSERT_TRUE(aware && aware40);
        if (c.name == "identical participants") {
            ASSERT_TRUE(slow);
            EXPECT_NEAR(*slow->estimate, 150, 1e-9);  // 650 - 500 in every run
            EXPECT_FALSE(slow->p);
            EXPECT_FALSE(slow->ciLow);
            EXPECT_FALSE(slow->effectSize);
            EXPECT_EQ(slow->notComputed, std::string("test: ") + kNoSpread);
            EXPECT_FALSE(aware->statistic);
            EXPECT_EQ(aware->notComputed, std::string("test: ") + kNoSpread);
            EXPECT_TRUE(aware->bootLow);  // a bootstrap of equal values is that value
            const StudyRow* ceiling = RowOf(rows, "awareness_ceiling", "80", "", "10");
            EXPECT_EQ(*ceiling->count, 12);  // block 9: 12 hits, no false alarm
            const StudyRow* pair = RowOf(rows, "relation_pair", "80", "same - opposite", "10");
            EXPECT_FALSE(pair) << "one relation per duration in condition 2";
        } else if (c.name == "one participant") {
            ASSERT_TRUE(slow);
            EXPECT_TRUE(slow->estimate);
            EXPECT_FALSE(slow->ciLow);
            EXPECT_FALSE(slow->bootLow);
            EXPECT_EQ(slow->notComputed, std::string("test, bootstrap: ") + kOneParticipant);
        } else if (c.name == "two participants") {
            const StudyRow* fast = RowOf(rows, "priming", "40", "opposite", "all");
            ASSERT_TRUE(fast);
            EXPECT_TRUE(fast->p);
            EXPECT_FALSE(fast->bootLow);
            EXPECT_EQ(fast->notComputed, std::string("bootstrap: ") + kTooFewForBootstrap);
        } else if (c.name == "no trial left after the bounds") {
            ASSERT_TRUE(slow);
            EXPECT_FALSE(slow->estimate);
            EXPECT_EQ(slow->notComputed, std::string("estimate: ") + kNoParticipants);
            bool cellSaysSo = false;
            for (const StudyRow& row : rows) {
                if (row.measure == "cell_rt") {
                    EXPECT_FALSE(row.estimate);
                    cellSaysSo =
                        cellSaysSo || row.notComputed == "estimate: no correct trials in this cell";
                }
            }
            EXPECT_TRUE(cellSaysSo);
        } else if (c.name == "no correct Left-right response") {
            for (const StudyRow& row : rows) {
                if (row.measure == "cell_error_rate") {
                    EXPECT_NEAR(*row.estimate, 100, 1e-9);
                }
                if (row.measure == "cell_rt" || row.measure == "priming") {
                    EXPECT_FALSE(row.estimate);
                }
            }
        } else if (c.name == "perfect and zero recognition") {
            const StudyRow* ceiling = RowOf(rows, "awareness_ceiling", "40", "", "all");
            EXPECT_EQ(*ceiling->count, 1);
            EXPECT_EQ(study.awareness[1].atFloor, 1u);
            // d' +-(z(12.5 / 13) - z(0.5 / 13)) for 36 positive and negative
            // trials pooled: 36.5 / 37.
            EXPECT_NEAR(*aware40->estimate, 0, 1e-12);
            EXPECT_TRUE(aware40->p);
        } else if (c.name == "one relation only (condition 1)") {
            EXPECT_FALSE(RowOf(rows, "priming", "80", "opposite", "10"));
            const StudyRow* omnibus = RowOf(rows, "relation_omnibus", "80", "all", "10");
            ASSERT_TRUE(omnibus);
            EXPECT_FALSE(omnibus->statistic);
            EXPECT_EQ(omnibus->notComputed, "test: one relation only in the data");
        } else if (c.name == "practice blocks left out") {
            ASSERT_TRUE(slow);
            EXPECT_FALSE(slow->estimate);
            EXPECT_NE(slow->notComputed.find("--no-practice"), std::string::npos);
            EXPECT_EQ(slow->blocks, "none");
            const StudyRow* fast = RowOf(rows, "priming", "40", "same", "all");
            ASSERT_TRUE(fast);
            EXPECT_EQ(fast->blocks, "2, 3, 4, 6, 7, 8");
        }
    }
}

TEST(ReportStudy, ExclusionsLeaveOutWhatTheRulesSayAndCountIt) {
    std::vector<ResultsRecord> records;
    for (const Participant& p : Study()) {
        records.push_back(p.record);
    }
    Simulated careless{2, 101};
    careless.wrongPerBlock = 7;  // of 16 and 24: about 60 % correct
    Simulated bounds{1, 102};
    bounds.outOfBounds = 2;
    Simulated stopped{4, 103};
    stopped.lastPosition = 6;
    const Participant outside = Simulate(bounds);
    records.push_back(Simulate(careless).record);  // run 37
    records.push_back(outside.record);             // run 38
    records.push_back(Simulate(stopped).record);   // run 39

    const ExclusionRules rules;
    const std::vector<RunFigures> runs = Measured(records, rules);
    const StudyFigures study = MeasureStudy(runs, rules);
    EXPECT_EQ(study.entered, 37u);  // the 36 and the one with times out of bounds
    const auto reasons = [&](size_t run) {
        std::string text;
        for (const Flag& f : study.entries[run - 1].leftOutBecause) {
            text += f.text + ";";
        }
        return text;
    };
    EXPECT_EQ(reasons(37), "Left-right accuracy below the minimum;");
    EXPECT_EQ(reasons(38), "");
    EXPECT_EQ(reasons(39), "interrupted;");
    EXPECT_TRUE(runs[36].lowAccuracy);
    EXPECT_EQ(runs[36].flags.front().weight, FlagWeight::warning);
    EXPECT_EQ(runs[38].flags.front().weight, FlagWeight::grave);  // interrupted
    ASSERT_FALSE(runs[38].flags.empty());

    // The reaction times out of bounds left the run's medians: its effect is
    // that of the others, which the builder kept.
    for (const PoolFigures& pool : runs[37].pools) {
        EXPECT_NEAR(*pool.priming.effect, outside.effect.at(pool.faceDuration), 1e-9);
    }
    // Two per Left-right block, one under and one over, all correct.
    EXPECT_EQ(study.trials.correctOutsideBounds, 16u);
    EXPECT_EQ(study.trials.rtTooFast, 8u);
    EXPECT_EQ(study.trials.rtTooSlow, 8u);
    for (const StudyGroup& group : study.groups) {
        for (size_t run : group.runs) {
            EXPECT_TRUE(study.entries[run].enters);
            EXPECT_LT(run, 38u);
        }
    }
    const StudyGroup* slowSame = GroupOf(study, Relation::same, 80);
    ASSERT_TRUE(slowSame);
    EXPECT_EQ(slowSame->effects.size(), 19u);  // 18 and run 38 (condition 1)

    // Kept on request: the interrupted run enters with the blocks it has.
    ExclusionRules keep;
    keep.keepIncompleteRuns = true;
    const StudyFigures kept = MeasureStudy(Measured(records, keep), keep);
    EXPECT_EQ(kept.entered, 38u);
    EXPECT_TRUE(kept.entries[38].enters);
    // Stricter bounds and a lower minimum move the counts.
    ExclusionRules loose;
    loose.minimumAccuracy = 0.5;
    loose.fastestRt = 50;
    const StudyFigures loosened = MeasureStudy(Measured(records, loose), loose);
    EXPECT_TRUE(loosened.entries[36].enters);
    EXPECT_EQ(loosened.trials.rtTooFast, 0u);
    EXPECT_EQ(loosened.trials.correctOutsideBounds, 8u);
}

// A share just below the minimum never reads as the minimum: 140 of 176
// correct is 79.5 %, which whole percentages would round up to 80 %.
TEST(ReportStudy, AccuracyJustBelowTheMinimumReadsBelowIt) {
    Simulated how{1, 7};
    how.wrongPerBlock = 4;  // 8 blocks: 32 of the 176 Left-right first responses
    Participant p = Simulate(how);
    const uint32_t area = DesignAreaAt(1, 2);
    for (uint32_t t = 4; t < 8; ++t) {
        Answer(p.record, area, t, 1 - KeyOf(TrialsOf(area), t), 500);
    }
    const std::vector<RunFigures> runs = Measured({p.record}, {});
    ASSERT_EQ(runs[0].leftRightAnswered, 176u);
    EXPECT_EQ(runs[0].leftRightCorrect, 140u);
    EXPECT_TRUE(runs[0].lowAccuracy);
    EXPECT_EQ(runs[0].flags.front().text,
              "Left-right blocks: 140 of 176 first responses correct (79.5 %), below the "
              "minimum of 80 %");
}

TEST_F(Report, StudySectionAndSummaryStateTheExclusions) {
    std::string bytes;
    for (const Participant& p : Study()) {
        bytes += Bytes(p.record);
    }
    Simulated careless{2, 101};
    careless.wrongPerBlock = 7;
    Simulated stopped{4, 103};
    stopped.lastPosition = 6;
    bytes += Bytes(Simulate(careless).record) + Bytes(Simulate(stopped).record);
    // Run 1 once more, as a second file would hold it: the copy rule sets it
    // aside, so the participant counts once.
    bytes += Bytes(Study()[0].record);
    const std::string bin = WriteFile("study.bin", bytes);
    ASSERT_EQ(Run({"report", bin, "--out", Path("r.html"), "--summary", Path("s.csv"), "--rt-min",
                   "200", "--min-accuracy", "70"}),
              kCopiesSetAside)
        << err_;
    const std::string page = ReadAll(Path("r.html"));
    const size_t study = page.find("<h2>Across participants</h2>");
    ASSERT_NE(study, std::string::npos);
    EXPECT_LT(study, page.find("<h2>All runs</h2>"));
    for (const char* text :
         {"Runs in these figures: 36 of 38 (94.7 %).", "Left-right accuracy below the minimum: 1",
          "interrupted: 1", "outside 200 to 3000 ms", "at least 70 %", "<tr class=\"out\">",
          "<span class=\"w grave\">grave</span>interrupted"}) {
        EXPECT_NE(page.find(text), std::string::npos) << text;
    }
    const auto rows = CsvRecords(Path("s.csv"));
    ASSERT_EQ(rows.size(), 38u);
    EXPECT_EQ(rows[0].at("in_study"), "1");
    EXPECT_EQ(rows[0].at("rt_fastest_ms"), "200");
    EXPECT_EQ(rows[36].at("in_study"), "0");
    EXPECT_EQ(rows[36].at("left_out_because"), "Left-right accuracy below the minimum");
    EXPECT_NE(rows[36].at("flags").find("below the minimum of 70 %"), std::string::npos);
    EXPECT_EQ(rows[37].at("incomplete"), "1");
    EXPECT_EQ(rows[37].at("left_out_because"), "interrupted");

    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--rt-min", "x"},
                                                  {"--rt-max"},
                                                  {"--min-accuracy", "101"},
                                                  {"--rt-min", "400", "--rt-max", "300"},
                                                  {"--rt-min", "-5"}}) {
        std::vector<std::string> args = {"report", bin, "--out", Path("w.html")};
        args.insert(args.end(), wrong.begin(), wrong.end());
        EXPECT_EQ(Run(args), kUsageOrOutput) << wrong[0];
        EXPECT_NE(err_.find("usage:"), std::string::npos);
    }
}

// The page's section across participants and the study table hold the same
// figures: each row of study.csv is a row of the page (by its data-figure
// key) showing the row's estimate, p values and reasons as the CSV holds them.
TEST_F(Report, StudyTableAndPageShowTheSameFigures) {
    std::string bytes;
    for (const Participant& p : Study()) {
        bytes += Bytes(p.record);
    }
    const std::string bin = WriteFile("study.bin", bytes);
    ASSERT_EQ(Run({"report", bin, "--out", Path("r.html"), "--study", Path("study.csv")}), kAllWell)
        << err_;
    const std::string page = ReadAll(Path("r.html"));
    const auto rows = CsvRecords(Path("study.csv"));
    ASSERT_GT(rows.size(), 40u);
    const auto pageRow = [&](const std::string& key) {
        const std::string start = "<tr data-figure=\"" + key + "\">";
        const size_t at = page.find(start);
        if (at == std::string::npos) {
            return std::string();
        }
        return page.substr(at, page.find("</tr>", at) - at);
    };
    const auto fixed = [](const std::string& cell, int decimals) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, std::stod(cell));
        return std::string(text);
    };
    std::set<std::string> measures;
    for (const auto& row : rows) {
        const std::string& measure = row.at("measure");
        if (measure.rfind("runs_", 0) == 0 || measure.rfind("trials_", 0) == 0 ||
            measure == "awareness_ceiling" || measure == "cell_error_rate") {
            continue;  // shown in words, or beside the row they belong to
        }
        const std::string key = measure + "/" + row.at("face_ms") + "/" + row.at("relation") + "/" +
                                row.at("face_frames") + "/" + row.at("condition") + "/" +
                                row.at("face") + "/";
        SCOPED_TRACE(key);
        const std::string html = pageRow(key);
        ASSERT_FALSE(html.empty()) << "no row on the page";
        measures.insert(measure);
        const int decimals = measure == "awareness" ? 2 : 1;
        if (!row.at("estimate").empty() && measure != "awareness_above_chance") {
            EXPECT_NE(html.find(">" + fixed(row.at("estimate"), decimals) + "<"),
                      std::string::npos);
        }
        if (!row.at("ci_low").empty()) {
            EXPECT_NE(html.find("[" + fixed(row.at("ci_low"), decimals) + ", " +
                                fixed(row.at("ci_high"), decimals) + "]"),
                      std::string::npos);
        }
        if (!row.at("boot_low").empty()) {
            EXPECT_NE(html.find("[" + fixed(row.at("boot_low"), decimals) + ", " +
                                fixed(row.at("boot_high"), decimals) + "]"),
                      std::string::npos);
        }
        for (const char* column : {"p", "p_adjusted"}) {
            const std::string& p = row.at(column);
            if (!p.empty() && std::stod(p) >= 0.0001) {
                EXPECT_NE(html.find(">" + fixed(p, 4) + "<"), std::string::npos) << column;
            }
        }
        if (!row.at("statistic").empty() && measure != "awareness_above_chance") {
            EXPECT_NE(html.find(") = " + fixed(row.at("statistic"), 2) + "<"), std::string::npos);
        }
        EXPECT_NE(html.find(row.at("not_computed")), std::string::npos);
    }
    EXPECT_EQ(measures, (std::set<std::string>{"priming", "relation_omnibus", "relation_pair",
                                               "awareness", "awareness_above_chance", "cell_rt"}));
    // 36 participants: bootstrap given; the table names its blocks.
    EXPECT_NE(page.find("1, 5 (practice)"), std::string::npos);
    EXPECT_NE(page.find("log-linear correction (Hautus, 1995"), std::string::npos);
    EXPECT_EQ(page.find("by chance alone about 2.5 %"), std::string::npos);
}

// Beyond kRunsOnOnePage runs the runs' own sections go to a second file
// beside the page, which every link of "All runs" reaches; up to it they stay
// on the page.
TEST_F(Report, ManyRunsPutTheirOwnSectionsInFilesBesideThePage) {
    std::string bytes;
    for (uint32_t k = 0; k < kRunsPerFile + 1; ++k) {
        bytes += Bytes(AnotherRun(CompleteRun("S"), 10 + k));
    }
    const size_t oneRun = Bytes(CompleteRun("S")).size();
    struct Case {
        size_t runs;
        const char* page;
        const char* stem;  // of the files of runs; empty: none
        const char* link;  // the stem as a link
    };
    const Case cases[] = {
        {kRunsOnOnePage, "all.html", "", ""},
        {kRunsOnOnePage + 1, "r 100%.html", "r 100%-runs-", "r%20100%25-runs-"},
        {kRunsPerFile + 1, "report", "report-runs-", "report-runs-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const std::string input = WriteFile("in.bin", bytes.substr(0, c.runs * oneRun));
        ASSERT_EQ(Run({"report", input, "--out", Path(c.page)}), kAllWell) << err_;
        const std::string page = ReadAll(Path(c.page));
        if (*c.stem == '\0') {
            EXPECT_NE(page.find("<section class=\"run\" id=\"run-100\">"), std::string::npos);
            EXPECT_NE(page.find("<a href=\"#run-100\">"), std::string::npos);
            EXPECT_FALSE(fs::exists(Path("all-runs-1.html")));
            continue;
        }
        EXPECT_EQ(page.find("<section class=\"run\""), std::string::npos);
        const size_t files = (c.runs + kRunsPerFile - 1) / kRunsPerFile;
        std::vector<std::string> runs;
        for (size_t part = 1; part <= files; ++part) {
            const std::string name = c.stem + std::to_string(part) + ".html";
            runs.push_back(ReadAll(Path(name)));
            EXPECT_NE(out_.find("runs' own sections: " + Path(name)), std::string::npos);
            ExpectSelfContained(runs.back());
        }
        EXPECT_FALSE(fs::exists(Path(c.stem + std::to_string(files + 1) + ".html")));
        for (size_t k = 1; k <= c.runs; ++k) {
            const std::string anchor = "run-" + std::to_string(k);
            const size_t part = (k - 1) / kRunsPerFile;
            EXPECT_NE(page.find("<a href=\"" + std::string(c.link) + std::to_string(part + 1) +
                                ".html#" + anchor + "\">"),
                      std::string::npos)
                << anchor;
            EXPECT_NE(runs[part].find("<section class=\"run\" id=\"" + anchor + "\">"),
                      std::string::npos)
                << anchor;
        }
    }
    // The files of runs are outputs like the others: never an input.
    const std::string taken = WriteFile("x-runs-1.html", bytes);
    EXPECT_EQ(Run({"report", taken, "--out", Path("x.html")}), kUsageOrOutput);
    EXPECT_NE(err_.find("x-runs-1.html"), std::string::npos) << err_;
    EXPECT_EQ(ReadAll(taken), bytes);
    EXPECT_FALSE(fs::exists(Path("x.html")));
    // Nor a frame log named on the command line.
    const std::string input = WriteFile("in.bin", bytes.substr(0, (kRunsOnOnePage + 1) * oneRun));
    const std::string frameLog = "start_tick,local_time,lab,block,trial\r\n";
    const std::string frames = WriteFile("y-runs-1.html", frameLog);
    EXPECT_EQ(Run({"report", input, "--out", Path("y.html"), "--frame-log", frames}),
              kUsageOrOutput);
    EXPECT_NE(err_.find("y-runs-1.html"), std::string::npos) << err_;
    EXPECT_TRUE(ReadAll(frames) == frameLog) << "the frame log is never overwritten";
    EXPECT_FALSE(fs::exists(Path("y.html")));
}

TEST_F(Report, TypedTextsStayTextInASpreadsheet) {
    struct Case {
        const char* lab;
        const char* cell;  // as the summary holds it
    };
    const Case cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1+2", "\"'+1+2\""},
        {"-3", "\"'-3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tA", "\"'\tA\""},
        {"12", "12"},
        {"a=b", "a=b"},
    };
    std::string bytes;
    for (const Case& c : cases) {
        bytes += Bytes(CompleteRun(c.lab));
    }
    const std::string bin = WriteFile("results.bin", bytes);
    ASSERT_EQ(Run({"report", bin, "--out", Path("r.html"), "--summary", Path("s.csv")}), kAllWell)
        << err_;
    const std::string csv = ReadAll(Path("s.csv"));
    const auto rows = CsvRecords(Path("s.csv"));
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string prefix =
            std::to_string(i + 1) + "," + std::to_string(i * 18030) + "," + cases[i].cell + ",2,";
        EXPECT_NE(csv.find(prefix), std::string::npos) << cases[i].lab;
    }
    // Numbers the tool computed stay numbers, negative ones too.
    EXPECT_EQ(CsvTypedText("12"), "12");
    const std::string negative = rows[0].at("block_1_effect_low_ms");
    EXPECT_TRUE(negative.empty() || negative[0] != '\'') << negative;
    EXPECT_EQ(csv.find(",'"), std::string::npos);
}

// The forest plots share one scale, set by the runs' effects; an interval that
// goes on beyond it ends in an arrowhead at that edge, one for each such end
// of each run's interval in the summary.
TEST_F(Report, ForestIntervalsBeyondTheScaleEndInAnArrowhead) {
    std::string bytes;
    for (const Participant& p : Study()) {
        bytes += Bytes(p.record);
    }
    const std::string bin = WriteFile("study.bin", bytes);
    ASSERT_EQ(Run({"report", bin, "--out", Path("r.html"), "--summary", Path("s.csv")}), kAllWell)
        << err_;
    const std::string page = ReadAll(Path("r.html"));

    std::set<std::pair<double, double>> scales;
    for (size_t at = page.find("<svg "); at != std::string::npos; at = page.find("<svg ", at + 1)) {
        const std::string tag = page.substr(at, page.find('>', at) - at);
        if (tag.find("Forest plot") != std::string::npos) {
            scales.insert({Attribute(tag, "data-scale-low"), Attribute(tag, "data-scale-high")});
        }
    }
    ASSERT_EQ(scales.size(), 1u) << "one scale for every group";
    const auto [low, high] = *scales.begin();

    uint32_t beyond = 0;
    for (const auto& row : CsvRecords(Path("s.csv"))) {
        for (const std::string pool : {"slow", "fast"}) {
            const std::string& lowEnd = row.at(pool + "_effect_low_ms");
            const std::string& highEnd = row.at(pool + "_effect_high_ms");
            ASSERT_FALSE(lowEnd.empty() || highEnd.empty()) << "every run has both intervals";
            beyond += std::stod(lowEnd) < low;
            beyond += std::stod(highEnd) > high;
        }
    }
    EXPECT_GT(beyond, 0u) << "the fixture has intervals wider than the scale";
    EXPECT_EQ(Count(page, "<polygon class=\"cut\""), beyond);
    EXPECT_NE(page.find("beyond the scale</title>"), std::string::npos);
}

}  // namespace
