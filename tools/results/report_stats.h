// The statistics of the report: small functions over plain numbers, each named
// for the textbook method it carries out, so that a lab can say in a paper
// which figure is which.
#pragma once

#include <cstdint>
#include <optional>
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

// A t test of an estimate against 0: the estimate with its standard error,
// the 95 % t interval, t and its two-sided p, and the standardised effect.
// t and p are missing when the standard error is 0 (every value alike); the
// interval is then the estimate alone.
struct TTest {
    double estimate = 0;
    double standardDeviation = 0;
    double standardError = 0;
    double degreesOfFreedom = 0;
    Interval interval{0, 0};
    std::optional<double> t;
    std::optional<double> p;
    std::optional<double> effectSize;
};

// The one-sample t test of the mean against 0, with dz = mean / standard
// deviation (Cohen's d of a within-subject effect). Nothing for fewer than
// two values.
std::optional<TTest> OneSampleTTest(const std::vector<double>& values);

// Welch's t test of mean(a) - mean(b) for two independent groups, with
// Satterthwaite's degrees of freedom and Cohen's d over the pooled standard
// deviation. Nothing when a group has fewer than two values.
std::optional<TTest> WelchTTest(const std::vector<double>& a, const std::vector<double>& b);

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
