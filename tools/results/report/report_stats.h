// The statistics of the report: small functions over plain numbers, each named
// for the textbook method it carries out, so that a lab can say in a paper
// which figure is which.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace results_tool {

// The middle value of a sample, or the mean of the two middle values when the
// count is even; nothing for an empty sample.
std::optional<double> Median(std::vector<double> values);

std::optional<double> Mean(const std::vector<double>& values);

struct Interval {
    double low;
    double high;
};

// The number of bootstrap resamples behind each interval for a difference of
// medians.
inline constexpr uint32_t kBootstrapResamples = 10000;

// A 95 % percentile bootstrap interval for median(a) - median(b): each sample is
// resampled with replacement on its own, kBootstrapResamples times, and the
// interval runs from the 2.5th to the 97.5th percentile of the resampled
// differences (the smallest difference whose share of the sorted resamples
// reaches 2.5 % and 97.5 %). Each resample's median is drawn at once from
// the distribution that the median of a resample has (ResampledMedianMasses),
// which is the same bootstrap as drawing every value, in a small part of the
// time. The generator is seeded afresh for every interval, so the same
// samples give the same interval on every machine and in any order. Nothing
// when a sample is empty.
std::optional<Interval> BootstrapMedianDifference95(const std::vector<double>& a,
                                                    const std::vector<double>& b);

// The medians a resample of the sample (as many values, drawn with
// replacement) can have, each with its probability; the masses sum to 1.
std::vector<std::pair<double, double>> ResampledMedianMasses(const std::vector<double>& sample);

// The Wilson score interval for a share of successes out of trials, at 95 %
// (z = 1.959964). Nothing for no trials.
std::optional<Interval> WilsonInterval95(uint32_t successes, uint32_t trials);

// The exact two-sided binomial test of successes out of trials against a
// chance rate of one half: the probability, under chance, of an outcome at
// least as far from trials / 2 as the one observed (Boost.Math's binomial
// distribution). 1 for no trials.
double BinomialTestHalf(uint32_t successes, uint32_t trials);

// The inverse of the standard normal distribution function, for 0 < p < 1
// (Boost.Math).
double InverseNormalCdf(double p);

// The p quantile of Student's t distribution (Boost.Math).
double StudentTQuantile(double p, double degreesOfFreedom);

// The words the report gives, on the page and in its tables, for a figure
// across participants that it does not compute.
inline constexpr const char* kNoParticipants = "no participants";
inline constexpr const char* kOneParticipant = "one participant";
inline constexpr const char* kNoSpread = "no spread: every participant has the same value";
inline constexpr const char* kTooFewForBootstrap =
    "fewer than 10 participants: a bootstrap over so few covers the truth far less often than 95 %";

// The fewest participants a bootstrap interval over participants is given
// for: below it the percentile bootstrap covers the true mean far less often
// than it claims (about half the time at 2, three times in four at 3).
inline constexpr size_t kFewestForBootstrap = 10;

// Whether values have no spread worth the name: a standard deviation of 0,
// or one within rounding of 0 beside the values themselves (a millionth of a
// millionth of the largest), as identical values give after the arithmetic
// of their mean. A statistic that divides by such a spread is rounding
// residue over rounding residue, so none is computed.
bool NoSpread(double standardDeviation, const std::vector<double>& values);

// Why no t test or t interval over these values (empty when there is one):
// no values, one value, or no spread.
std::string WhyNoTTest(const std::vector<double>& values);

// A t test of an estimate against 0: the estimate with its standard error,
// the 95 % t interval, t and its two-sided p, and the standardised effect.
// The interval, t, p and the effect are missing, with the reason in
// notComputed, when there is no spread to divide by.
struct TTest {
    double estimate = 0;
    double standardDeviation = 0;
    double standardError = 0;
    double degreesOfFreedom = 0;
    std::optional<Interval> interval;
    std::optional<double> t;
    std::optional<double> p;
    std::optional<double> effectSize;
    std::string notComputed;
};

// The one-sample t test of the mean against 0, with dz = mean / standard
// deviation (Cohen's d of a within-subject effect). Nothing for fewer than
// two values.
std::optional<TTest> OneSampleTTest(const std::vector<double>& values);

// Welch's t test of mean(a) - mean(b) for two independent groups, with
// Satterthwaite's degrees of freedom and Cohen's d over the pooled standard
// deviation. Nothing when a group has fewer than two values; no test when
// neither group has a spread.
std::optional<TTest> WelchTTest(const std::vector<double>& a, const std::vector<double>& b);

// Welch's one-way analysis of variance (Welch, 1951) of two or more
// independent groups: F with k - 1 and Welch's denominator degrees of
// freedom, and its p; beside it eta squared from the ordinary sums of
// squares (between over total). Each group is weighted by n / variance, so a
// group of one or without spread leaves the test not computed, with the
// reason in notComputed.
struct WelchAnova {
    std::optional<double> f;
    std::optional<double> df1;
    std::optional<double> df2;
    std::optional<double> p;
    std::optional<double> etaSquared;
    std::string notComputed;
};
WelchAnova WelchOneWayAnova(const std::vector<std::vector<double>>& groups,
                            const std::vector<std::string>& names);

// Holm's step-down adjustment of a family's p values (Holm, 1979): the
// smallest p times m, the next times m - 1, and so on, each at least the one
// before and at most 1. Missing p values stay missing and do not count in m.
std::vector<std::optional<double>> HolmAdjusted(const std::vector<std::optional<double>>& p);

// The rate at which a participant who only guesses, over `trials` trials,
// is counted above chance by the report's rule (more than half correct with
// an exact two-sided binomial p below 0.05): P(X >= k) for X binomial(trials,
// 0.5), k the fewest correct that pass. 0 for no trials.
double AboveChanceByGuessing(uint32_t trials);

// P(X >= successes) for X binomial(trials, rate): the exact one-sided test
// of a count against a rate.
double BinomialUpperTail(uint32_t successes, uint32_t trials, double rate);

// A 95 % percentile bootstrap interval of the mean: the values resampled with
// replacement kBootstrapResamples times from a fixed seed. Nothing for no
// values.
std::optional<Interval> BootstrapMean95(const std::vector<double>& values);

// d' = z(hit rate) - z(false-alarm rate) with the log-linear correction
// (Hautus, 1995): half a response added to each count and one trial to each
// total, so that rates of 0 and 1 give a finite d'. Nothing when either kind
// of trial is absent.
std::optional<double> DPrimeLogLinear(uint32_t hits, uint32_t signalTrials, uint32_t falseAlarms,
                                      uint32_t noiseTrials);

}  // namespace results_tool
