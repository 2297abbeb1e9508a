#include "report_stats.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

namespace results_tool {

namespace {

// Boost.Math's functions throw on a domain error by default; the callers here
// pass only arguments inside the domain, and a result out of range is a
// number rather than an exception that would end the report.
using Policy = boost::math::policies::policy<
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>>;

// The 97.5th percentile of the standard normal distribution.
double Z95() {
    static const double z = InverseNormalCdf(0.975);
    return z;
}
constexpr uint64_t kBootstrapSeed = 20050317;

// Fills drawn with a resample of values, drawn with replacement. mt19937 is
// defined to the bit by the C++ standard, and its 32-bit draws are cheap on
// the 32-bit Windows build; a draw is reduced by a plain remainder, whose bias
// is below one in 2^25 for the sample sizes of a run.
void Resample(const std::vector<double>& values, std::mt19937& engine, std::vector<double>& drawn) {
    const auto n = static_cast<uint32_t>(values.size());
    drawn.resize(n);
    for (double& value : drawn) {
        value = values[static_cast<uint32_t>(engine()) % n];
    }
}

// The median of a non-empty sample, reordering it: the middle elements are
// found by partial sorting rather than a full sort.
double MedianInPlace(std::vector<double>& values) {
    const size_t n = values.size();
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (n % 2 == 1) {
        return *middle;
    }
    // The lower middle value is the largest of those before the upper one.
    return (*std::max_element(values.begin(), middle) + *middle) / 2;
}

// The smallest value whose cumulative share reaches the given share: with
// 10000 resamples and 2.5 % (97.5 %), the 250th (9750th).
double PercentileOfSorted(const std::vector<double>& sorted, double share) {
    const auto rank = static_cast<size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::max<size_t>(rank, 1) - 1];
}

}  // namespace

std::optional<double> Median(std::vector<double> values) {
    if (values.empty()) {
        return std::nullopt;
    }
    return MedianInPlace(values);
}

std::optional<double> Mean(const std::vector<double>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    double sum = 0;
    for (double value : values) {
        sum += value;
    }
    return sum / static_cast<double>(values.size());
}

std::optional<Interval> BootstrapMedianDifference95(const std::vector<double>& a,
                                                    const std::vector<double>& b) {
    if (a.empty() || b.empty()) {
        return std::nullopt;
    }
    std::mt19937 engine(kBootstrapSeed);
    std::vector<double> differences;
    differences.reserve(kBootstrapResamples);
    std::vector<double> drawnA;
    std::vector<double> drawnB;
    for (uint32_t k = 0; k < kBootstrapResamples; ++k) {
        Resample(a, engine, drawnA);
        const double medianA = MedianInPlace(drawnA);
        Resample(b, engine, drawnB);
        differences.push_back(medianA - MedianInPlace(drawnB));
    }
    std::sort(differences.begin(), differences.end());
    return Interval{PercentileOfSorted(differences, 0.025), PercentileOfSorted(differences, 0.975)};
}

std::optional<Interval> WilsonInterval95(uint32_t successes, uint32_t trials) {
    if (trials == 0) {
        return std::nullopt;
    }
    const double n = trials;
    const double share = successes / n;
    const double z = Z95();
    const double z2 = z * z;
    const double centre = (share + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z / (1 + z2 / n) * std::sqrt(share * (1 - share) / n + z2 / (4 * n * n));
    return Interval{std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

double BinomialTestHalf(uint32_t successes, uint32_t trials) {
    // Under chance the distribution is symmetric about trials / 2, so the
    // outcomes at least as far out as the observed one are the two tails
    // beyond min(k, n - k) and its mirror image.
    const uint32_t nearTail = std::min(successes, trials - std::min(successes, trials));
    if (2 * nearTail >= trials) {
        return 1.0;
    }
    const boost::math::binomial_distribution<double, Policy> chance(trials, 0.5);
    return std::min(1.0, 2 * boost::math::cdf(chance, nearTail));
}

double InverseNormalCdf(double p) {
    return boost::math::quantile(boost::math::normal_distribution<double, Policy>(), p);
}

double StudentTQuantile(double p, double degreesOfFreedom) {
    return boost::math::quantile(boost::math::students_t_distribution<double, Policy>(degreesOfFreedom),
                                 p);
}

namespace {

// The two-sided p of a t statistic.
double TwoSidedTP(double t, double degreesOfFreedom) {
    const boost::math::students_t_distribution<double, Policy> distribution(degreesOfFreedom);
    return std::min(1.0, 2 * boost::math::cdf(boost::math::complement(distribution, std::fabs(t))));
}

// A 95 % interval of estimate +- t(0.975, df) * standard error, the t
// statistic and its p; a standard error of 0 gives no test.
void CompleteTTest(TTest& test) {
    if (test.standardError > 0) {
        const double half = StudentTQuantile(0.975, test.degreesOfFreedom) * test.standardError;
        test.interval = Interval{test.estimate - half, test.estimate + half};
        test.t = test.estimate / test.standardError;
        test.p = TwoSidedTP(*test.t, test.degreesOfFreedom);
    } else {
        test.interval = Interval{test.estimate, test.estimate};
    }
}

double SampleVariance(const std::vector<double>& values, double mean) {
    double squares = 0;
    for (double value : values) {
        squares += (value - mean) * (value - mean);
    }
    return squares / static_cast<double>(values.size() - 1);
}

}  // namespace

std::optional<TTest> OneSampleTTest(const std::vector<double>& values) {
    if (values.size() < 2) {
        return std::nullopt;
    }
    TTest test;
    const double n = static_cast<double>(values.size());
    test.estimate = *Mean(values);
    test.standardDeviation = std::sqrt(SampleVariance(values, test.estimate));
    test.standardError = test.standardDeviation / std::sqrt(n);
    test.degreesOfFreedom = n - 1;
    CompleteTTest(test);
    if (test.standardDeviation > 0) {
        test.effectSize = test.estimate / test.standardDeviation;
    }
    return test;
}

std::optional<TTest> WelchTTest(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() < 2 || b.size() < 2) {
        return std::nullopt;
    }
    TTest test;
    const double na = static_cast<double>(a.size());
    const double nb = static_cast<double>(b.size());
    const double meanA = *Mean(a);
    const double meanB = *Mean(b);
    const double va = SampleVariance(a, meanA) / na;
    const double vb = SampleVariance(b, meanB) / nb;
    test.estimate = meanA - meanB;
    test.standardError = std::sqrt(va + vb);
    // Welch and Satterthwaite's degrees of freedom; with no spread in either
    // group there is nothing to weigh, and no test.
    test.degreesOfFreedom =
        va + vb > 0 ? (va + vb) * (va + vb) / (va * va / (na - 1) + vb * vb / (nb - 1)) : na + nb - 2;
    CompleteTTest(test);
    // Cohen's d with the pooled standard deviation.
    const double pooled = std::sqrt(((na - 1) * va * na + (nb - 1) * vb * nb) / (na + nb - 2));
    test.standardDeviation = pooled;
    if (pooled > 0) {
        test.effectSize = test.estimate / pooled;
    }
    return test;
}

std::optional<Interval> BootstrapMean95(const std::vector<double>& values) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::mt19937 engine(kBootstrapSeed);
    std::vector<double> means;
    means.reserve(kBootstrapResamples);
    const auto n = static_cast<uint32_t>(values.size());
    for (uint32_t k = 0; k < kBootstrapResamples; ++k) {
        double sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            sum += values[static_cast<uint32_t>(engine()) % n];
        }
        means.push_back(sum / n);
    }
    std::sort(means.begin(), means.end());
    return Interval{PercentileOfSorted(means, 0.025), PercentileOfSorted(means, 0.975)};
}

std::optional<double> DPrimeLogLinear(uint32_t hits, uint32_t signalTrials, uint32_t falseAlarms,
                                      uint32_t noiseTrials) {
    if (signalTrials == 0 || noiseTrials == 0) {
        return std::nullopt;
    }
    const double hitRate = (hits + 0.5) / (signalTrials + 1.0);
    const double falseAlarmRate = (falseAlarms + 0.5) / (noiseTrials + 1.0);
    return InverseNormalCdf(hitRate) - InverseNormalCdf(falseAlarmRate);
}

}  // namespace results_tool
