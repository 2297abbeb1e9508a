#include "report/report_stats.h"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/binomial.hpp>
#include <cmath>
#include <random>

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

// A cumulative distribution over places 0 to size - 1 (its last value 1),
// searched through a guide table (Chen and Asau's indexed search): guide[i]
// is the first place whose cumulative probability reaches i / size, so a
// search starts next to its answer.
class CumulativeTable {
  public:
    CumulativeTable() = default;
    explicit CumulativeTable(std::vector<double> cdf) : cdf_(std::move(cdf)) {
        const size_t n = cdf_.size();
        size_t at = 0;
        for (size_t i = 0; i < n; ++i) {
            while (at + 1 < n && cdf_[at] < static_cast<double>(i) / static_cast<double>(n)) {
                ++at;
            }
            guide_.push_back(at);
        }
    }
    size_t Size() const { return cdf_.size(); }
    double Mass(size_t place) const { return cdf_[place] - (place > 0 ? cdf_[place - 1] : 0); }
    // The first place whose cumulative probability reaches u, 0 < u < 1.
    size_t Find(double u) const {
        const size_t n = cdf_.size();
        size_t at = guide_[std::min(static_cast<size_t>(u * static_cast<double>(n)), n - 1)];
        while (at + 1 < n && cdf_[at] < u) {
            ++at;
        }
        return at;
    }

  private:
    std::vector<double> cdf_;
    std::vector<size_t> guide_;
};

// The median of a resample (n draws with replacement from a sample of n) as
// a distribution, so that a bootstrap can draw each resample's median at
// once instead of drawing n values and selecting the middle: the same
// bootstrap at a small part of the cost. With v_1 < ... < v_m the sample's
// distinct values and F_a the share of the sample at or below v_a, the
// number of draws at or below v_a is binomial(n, F_a), and the k-th smallest
// draw S_k is at or below v_a when that number reaches k. An odd n has the
// median S_k, k = (n + 1) / 2; an even n the mean of S_k and S_k+1, k = n / 2,
// whose joint law follows the same way (see UpperGivenLower).
class ResampledMedian {
  public:
    explicit ResampledMedian(const std::vector<double>& sample) : n_(sample.size()) {
        std::vector<double> sorted = sample;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < n_; ++i) {
            if (i + 1 == n_ || sorted[i + 1] != sorted[i]) {
                values_.push_back(sorted[i]);
                shareAtOrBelow_.push_back(static_cast<double>(i + 1) / static_cast<double>(n_));
            }
        }
        shareAtOrBelow_.back() = 1;
        k_ = n_ % 2 == 1 ? (n_ + 1) / 2 : n_ / 2;
        const size_t m = values_.size();
        std::vector<double> lower;
        double below = 0;
        for (size_t a = 0; a < m; ++a) {
            below = std::max(below, AtLeast(k_, Share(a)));
            lower.push_back(below);
        }
        lower.back() = 1;
        const CumulativeTable lowerTable(lower);
        // The medians a resample can have with their probabilities; an even
        // n's midpoints may coincide.
        std::vector<std::pair<double, double>> masses;
        for (size_t a = 0; a < m; ++a) {
            if (n_ % 2 == 1) {
                masses.push_back({values_[a], lowerTable.Mass(a)});
                continue;
            }
            const CumulativeTable upper(UpperGivenLower(a));
            for (size_t j = 0; j < upper.Size(); ++j) {
                masses.push_back(
                    {(values_[a] + values_[a + j]) / 2, lowerTable.Mass(a) * upper.Mass(j)});
            }
        }
        std::sort(masses.begin(), masses.end());
        std::vector<double> cdf;
        double total = 0;
        for (const auto& [median, mass] : masses) {
            total += mass;
            if (!medians_.empty() && medians_.back() == median) {
                cdf.back() = total;
            } else {
                medians_.push_back(median);
                cdf.push_back(total);
            }
        }
        cdf.back() = std::max(cdf.back(), 1.0);
        table_ = CumulativeTable(cdf);
    }

    // The median of one resample, drawn with the engine.
    double Draw(std::mt19937& engine) const { return medians_[table_.Find(Uniform(engine))]; }

    // Every median a resample can have, with its probability.
    std::vector<std::pair<double, double>> Masses() const {
        std::vector<std::pair<double, double>> masses;
        for (size_t i = 0; i < medians_.size(); ++i) {
            masses.push_back({medians_[i], table_.Mass(i)});
        }
        return masses;
    }

  private:
    double Share(size_t a) const { return shareAtOrBelow_[a]; }
    double ShareBelow(size_t a) const { return a > 0 ? shareAtOrBelow_[a - 1] : 0; }

    // P(X >= k) for X binomial(n, p).
    double AtLeast(size_t k, double p) const {
        if (k == 0) {
            return 1;
        }
        const boost::math::binomial_distribution<double, Policy> draws(static_cast<double>(n_), p);
        return boost::math::cdf(boost::math::complement(draws, static_cast<double>(k - 1)));
    }

    double Exactly(size_t k, double p) const {
        const boost::math::binomial_distribution<double, Policy> draws(static_cast<double>(n_), p);
        return boost::math::pdf(draws, static_cast<double>(k));
    }

    // The distribution of S_k+1 over v_a, v_a+1, ... given S_k = v_a, as a
    // cumulative table. With A the draws at or below v_a and B those below
    // it, S_k = v_a means B < k <= A. S_k+1 lies at or below v_b (b >= a)
    // when A > k, or when A = k and one of the other n - k draws, each above
    // v_a, falls at or below v_b.
    std::vector<double> UpperGivenLower(size_t a) const {
        const double fa = Share(a);
        const double fBelow = ShareBelow(a);
        const double lower = AtLeast(k_, fa) - AtLeast(k_, fBelow);
        const size_t m = values_.size();
        if (lower <= 0 || a + 1 == m) {
            return std::vector<double>(m - a, 1.0);
        }
        // P(A = k, B = k): k draws below v_a and the rest above it.
        const double noneAt = boost::math::binomial_coefficient<double>(
                                  static_cast<unsigned>(n_), static_cast<unsigned>(k_), Policy()) *
                              std::pow(fBelow, static_cast<double>(k_)) *
                              std::pow(1 - fa, static_cast<double>(n_ - k_));
        const double moreThanK = AtLeast(k_ + 1, fa) - (AtLeast(k_, fBelow) - noneAt);
        const double exactlyK = Exactly(k_, fa) - noneAt;
        std::vector<double> cdf;
        double previous = 0;
        for (size_t b = a; b < m; ++b) {
            const double within = (Share(b) - fa) / (1 - fa);
            const double joint =
                moreThanK + exactlyK * (1 - std::pow(1 - within, static_cast<double>(n_ - k_)));
            previous = std::clamp(joint / lower, previous, 1.0);
            cdf.push_back(previous);
        }
        cdf.back() = 1;
        return cdf;
    }

    // A uniform number in (0, 1) from one 32-bit draw.
    static double Uniform(std::mt19937& engine) {
        return (static_cast<double>(engine()) + 0.5) / 4294967296.0;
    }

    size_t n_;
    size_t k_;
    std::vector<double> values_;
    std::vector<double> shareAtOrBelow_;
    std::vector<double> medians_;  // ascending
    CumulativeTable table_;        // their cumulative probabilities
};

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

// The 2.5th and 97.5th percentiles of bootstrap values: the smallest value
// whose cumulative share reaches 2.5 % (97.5 %), with 10000 resamples the
// 250th (9750th) in order. They are found by selection, which puts the
// value of that rank in its place without sorting the rest.
Interval PercentileInterval95(std::vector<double>& values) {
    const auto rankOf = [&](double share) {
        const auto rank =
            static_cast<size_t>(std::ceil(share * static_cast<double>(values.size())));
        return static_cast<std::ptrdiff_t>(std::max<size_t>(rank, 1) - 1);
    };
    const auto low = values.begin() + rankOf(0.025);
    const auto high = values.begin() + rankOf(0.975);
    std::nth_element(values.begin(), low, values.end());
    const double lowValue = *low;
    // Everything after low is at least as large; the second selection
    // reorders that part only.
    std::nth_element(low + 1, high, values.end());
    return Interval{lowValue, *high};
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
    const ResampledMedian medianA(a);
    const ResampledMedian medianB(b);
    std::vector<double> differences;
    differences.reserve(kBootstrapResamples);
    for (uint32_t k = 0; k < kBootstrapResamples; ++k) {
        const double drawnA = medianA.Draw(engine);
        differences.push_back(drawnA - medianB.Draw(engine));
    }
    return PercentileInterval95(differences);
}

std::vector<std::pair<double, double>> ResampledMedianMasses(const std::vector<double>& sample) {
    if (sample.empty()) {
        return {};
    }
    return ResampledMedian(sample).Masses();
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
    return boost::math::quantile(
        boost::math::students_t_distribution<double, Policy>(degreesOfFreedom), p);
}

namespace {

// The two-sided p of a t statistic.
double TwoSidedTP(double t, double degreesOfFreedom) {
    const boost::math::students_t_distribution<double, Policy> distribution(degreesOfFreedom);
    return std::min(1.0, 2 * boost::math::cdf(boost::math::complement(distribution, std::fabs(t))));
}

// A 95 % interval of estimate +- t(0.975, df) * standard error, the t
// statistic and its p; without a spread to divide by there is no test.
void CompleteTTest(TTest& test, bool noSpread) {
    if (noSpread || !(test.standardError > 0)) {
        test.notComputed = kNoSpread;
        return;
    }
    const double half = StudentTQuantile(0.975, test.degreesOfFreedom) * test.standardError;
    test.interval = Interval{test.estimate - half, test.estimate + half};
    test.t = test.estimate / test.standardError;
    test.p = TwoSidedTP(*test.t, test.degreesOfFreedom);
}

double SampleVariance(const std::vector<double>& values, double mean) {
    double squares = 0;
    for (double value : values) {
        squares += (value - mean) * (value - mean);
    }
    return squares / static_cast<double>(values.size() - 1);
}

double StandardDeviation(const std::vector<double>& values) {
    return std::sqrt(SampleVariance(values, *Mean(values)));
}

}  // namespace

bool NoSpread(double standardDeviation, const std::vector<double>& values) {
    double largest = 0;
    for (double value : values) {
        largest = std::max(largest, std::fabs(value));
    }
    return !(standardDeviation > 1e-12 * largest);
}

std::string WhyNoTTest(const std::vector<double>& values) {
    if (values.empty()) {
        return kNoParticipants;
    }
    if (values.size() == 1) {
        return kOneParticipant;
    }
    return NoSpread(StandardDeviation(values), values) ? kNoSpread : "";
}

std::optional<TTest> OneSampleTTest(const std::vector<double>& values) {
    if (values.size() < 2) {
        return std::nullopt;
    }
    TTest test;
    const double n = static_cast<double>(values.size());
    test.estimate = *Mean(values);
    test.standardDeviation = StandardDeviation(values);
    test.standardError = test.standardDeviation / std::sqrt(n);
    test.degreesOfFreedom = n - 1;
    const bool flat = NoSpread(test.standardDeviation, values);
    CompleteTTest(test, flat);
    if (!flat) {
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
    // A group within rounding of no spread counts as none, so that its
    // residue does not weigh in the degrees of freedom.
    const double va = NoSpread(StandardDeviation(a), a) ? 0 : SampleVariance(a, meanA) / na;
    const double vb = NoSpread(StandardDeviation(b), b) ? 0 : SampleVariance(b, meanB) / nb;
    test.estimate = meanA - meanB;
    test.standardError = std::sqrt(va + vb);
    // Welch and Satterthwaite's degrees of freedom; with no spread in either
    // group there is nothing to weigh, and no test.
    const bool flat = !(va + vb > 0);
    test.degreesOfFreedom =
        flat ? na + nb - 2 : (va + vb) * (va + vb) / (va * va / (na - 1) + vb * vb / (nb - 1));
    CompleteTTest(test, flat);
    if (flat) {
        test.notComputed = "no spread: every participant in both groups has the same value";
        return test;
    }
    // Cohen's d with the pooled standard deviation.
    const double pooled = std::sqrt(((na - 1) * va * na + (nb - 1) * vb * nb) / (na + nb - 2));
    test.standardDeviation = pooled;
    test.effectSize = test.estimate / pooled;
    return test;
}

WelchAnova WelchOneWayAnova(const std::vector<std::vector<double>>& groups,
                            const std::vector<std::string>& names) {
    WelchAnova anova;
    if (groups.size() < 2) {
        anova.notComputed = "fewer than two groups";
        return anova;
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        const std::string reason = WhyNoTTest(groups[i]);
        if (!reason.empty()) {
            anova.notComputed = names[i] + ": " + reason;
            return anova;
        }
    }
    const double k = static_cast<double>(groups.size());
    double weights = 0;
    double weightedMeans = 0;
    std::vector<double> weight;
    std::vector<double> mean;
    double all = 0;
    double count = 0;
    for (const std::vector<double>& group : groups) {
        mean.push_back(*Mean(group));
        weight.push_back(static_cast<double>(group.size()) / SampleVariance(group, mean.back()));
        weights += weight.back();
        weightedMeans += weight.back() * mean.back();
        for (double v : group) {
            all += v;
        }
        count += static_cast<double>(group.size());
    }
    const double grand = weightedMeans / weights;
    double between = 0;
    double lambda = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        between += weight[i] * (mean[i] - grand) * (mean[i] - grand);
        const double share = 1 - weight[i] / weights;
        lambda += share * share / (static_cast<double>(groups[i].size()) - 1);
    }
    const double numerator = between / (k - 1);
    const double denominator = 1 + 2 * (k - 2) / (k * k - 1) * lambda;
    anova.f = numerator / denominator;
    anova.df1 = k - 1;
    anova.df2 = (k * k - 1) / (3 * lambda);
    const boost::math::fisher_f_distribution<double, Policy> distribution(*anova.df1, *anova.df2);
    anova.p = std::min(1.0, boost::math::cdf(boost::math::complement(distribution, *anova.f)));
    // Eta squared from the ordinary sums of squares.
    const double overall = all / count;
    double squaresBetween = 0;
    double squaresTotal = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        squaresBetween +=
            static_cast<double>(groups[i].size()) * (mean[i] - overall) * (mean[i] - overall);
        for (double v : groups[i]) {
            squaresTotal += (v - overall) * (v - overall);
        }
    }
    anova.etaSquared = squaresBetween / squaresTotal;
    return anova;
}

std::vector<std::optional<double>> HolmAdjusted(const std::vector<std::optional<double>>& p) {
    std::vector<size_t> order;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i]) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return *p[a] < *p[b]; });
    std::vector<std::optional<double>> adjusted(p.size());
    const double m = static_cast<double>(order.size());
    double floor = 0;
    for (size_t rank = 0; rank < order.size(); ++rank) {
        floor = std::max(floor, std::min(1.0, (m - static_cast<double>(rank)) * *p[order[rank]]));
        adjusted[order[rank]] = floor;
    }
    return adjusted;
}

double AboveChanceByGuessing(uint32_t trials) {
    for (uint32_t k = trials / 2 + 1; k <= trials; ++k) {
        if (BinomialTestHalf(k, trials) < 0.05) {
            return BinomialUpperTail(k, trials, 0.5);
        }
    }
    return 0;
}

double BinomialUpperTail(uint32_t successes, uint32_t trials, double rate) {
    if (successes == 0) {
        return 1;
    }
    if (successes > trials) {
        return 0;
    }
    const boost::math::binomial_distribution<double, Policy> chance(trials, rate);
    return boost::math::cdf(boost::math::complement(chance, successes - 1.0));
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
    return PercentileInterval95(means);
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
