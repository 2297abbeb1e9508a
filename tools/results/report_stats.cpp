#include "report_stats.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace results_tool {

namespace {

constexpr double kZ95 = 1.959963984540054;  // the 97.5th percentile of the standard normal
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

double Polynomial(const double* coefficients, int degree, double x) {
    double sum = coefficients[degree];
    for (int k = degree - 1; k >= 0; --k) {
        sum = sum * x + coefficients[k];
    }
    return sum;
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
    // The smallest value whose cumulative share reaches 2.5 % (97.5 %): with
    // 10000 resamples the 250th and the 9750th.
    const auto at = [&](double share) {
        const auto rank = static_cast<size_t>(std::ceil(share * kBootstrapResamples));
        return differences[rank - 1];
    };
    return Interval{at(0.025), at(0.975)};
}

std::optional<Interval> WilsonInterval95(uint32_t successes, uint32_t trials) {
    if (trials == 0) {
        return std::nullopt;
    }
    const double n = trials;
    const double share = successes / n;
    const double z2 = kZ95 * kZ95;
    const double centre = (share + z2 / (2 * n)) / (1 + z2 / n);
    const double half = kZ95 / (1 + z2 / n) * std::sqrt(share * (1 - share) / n + z2 / (4 * n * n));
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
    double tail = 0;
    const double n = trials;
    for (uint32_t x = 0; x <= nearTail; ++x) {
        tail += std::exp(std::lgamma(n + 1) - std::lgamma(x + 1.0) - std::lgamma(n - x + 1) -
                         n * std::log(2.0));
    }
    return std::min(1.0, 2 * tail);
}

// Algorithm AS 241 (PPND16), M. J. Wichura, "The percentage points of the
// normal distribution", Applied Statistics 37 (1988) 477-484: rational
// approximations in three ranges of p, accurate to about 1e-16.
double InverseNormalCdf(double p) {
    static const double a[8] = {3.3871328727963666080e0, 1.3314166789178437745e2,
                                1.9715909503065514427e3, 1.3731693765509461125e4,
                                4.5921953931549871457e4, 6.7265770927008700853e4,
                                3.3430575583588128105e4, 2.5090809287301226727e3};
    static const double b[8] = {1.0,
                                4.2313330701600911252e1,
                                6.8718700749205790830e2,
                                5.3941960214247511077e3,
                                2.1213794301586595867e4,
                                3.9307895800092710610e4,
                                2.8729085735721942674e4,
                                5.2264952788528545610e3};
    static const double c[8] = {1.42343711074968357734e0,  4.63033784615654529590e0,
                                5.76949722146069140550e0,  3.64784832476320460504e0,
                                1.27045825245236838258e0,  2.41780725177450611770e-1,
                                2.27238449892691845833e-2, 7.74545014278341407640e-4};
    static const double d[8] = {1.0,
                                2.05319162663775882187e0,
                                1.67638483018380384940e0,
                                6.89767334985100004550e-1,
                                1.48103976427480074590e-1,
                                1.51986665636164571966e-2,
                                5.47593808499534494600e-4,
                                1.05075007164441684324e-9};
    static const double e[8] = {6.65790464350110377720e0,  5.46378491116411436990e0,
                                1.78482653991729133580e0,  2.96560571828504891230e-1,
                                2.65321895265761230930e-2, 1.24266094738807843860e-3,
                                2.71155556874348757815e-5, 2.01033439929228813265e-7};
    static const double f[8] = {1.0,
                                5.99832206555887937690e-1,
                                1.36929880922735805310e-1,
                                1.48753612908506148525e-2,
                                7.86869131145613259100e-4,
                                1.84631831751005468180e-5,
                                1.42151175831644588870e-7,
                                2.04426310338993978564e-15};
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q * Polynomial(a, 7, r) / Polynomial(b, 7, r);
    }
    double r = std::sqrt(-std::log(q < 0 ? p : 1 - p));
    double z;
    if (r <= 5) {
        r -= 1.6;
        z = Polynomial(c, 7, r) / Polynomial(d, 7, r);
    } else {
        r -= 5;
        z = Polynomial(e, 7, r) / Polynomial(f, 7, r);
    }
    return q < 0 ? -z : z;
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
