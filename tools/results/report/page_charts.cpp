// The page's charts, as inline SVG: a run's blocks, the priming effect and
// the recognition d' across runs, and the forest plots of the study.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "report/page_parts.h"
#include "report/report.h"

namespace results_tool::page {

namespace {

// Colours of the six conditions (Okabe and Ito's palette, told apart also in
// grey print by their order on the chart).
const char* ConditionColour(uint32_t condition) {
    // The order is that of the condition numbers, so condition 3 takes the third colour, #009E73.
    static const char* const colours[] = {"#E69F00", "#56B4E9", "#009E73",
                                          "#CC79A7", "#0072B2", "#D55E00"};
    // The number comes from the record, so one outside 1 to 6 gets grey instead of reading past
    // the array.
    return condition >= 1 && condition <= 6 ? colours[condition - 1] : "#777777";
}

// The step between axis ticks for a range: 1, 2 or 5 times a power of ten.
double NiceStep(double range, int ticks) {
    // The range must be above zero for the logarithm. The callers ensure it by starting from a
    // fixed smallest range. A range of 100 with 5 ticks gives raw 20 and power 10, and the step
    // becomes 20.
    const double raw = range / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    // Reached when raw is more than five times the power: raw 7 has power 1 and gets a step of 10.
    return 10 * power;
}

// The text goes in as markup, which lets callers pass entities and tspans; they must escape
// anything that comes from data themselves. y is the baseline of the text, not its top.
std::string SvgText(double x, double y, const std::string& text, const char* anchor = "middle",
                    int size = 11) {
    return "<text x=\"" + Fixed(x, 1) + "\" y=\"" + Fixed(y, 1) + "\" font-size=\"" + Num(size) +
           "\" text-anchor=\"" + anchor + "\">" + text + "</text>";
}

std::string SvgLine(double x1, double y1, double x2, double y2, const char* stroke,
                    double width = 1) {
    return "<line x1=\"" + Fixed(x1, 1) + "\" y1=\"" + Fixed(y1, 1) + "\" x2=\"" + Fixed(x2, 1) +
           "\" y2=\"" + Fixed(y2, 1) + "\" stroke=\"" + stroke + "\" stroke-width=\"" +
           Fixed(width, 1) + "\"/>";
}

// A vertical value axis from low to high over the pixel rows bottom to top,
// with grid lines across the plot width.
struct Axis {
    // low and high are values, top and bottom are pixel rows. SVG rows count downwards, so bottom
    // is the larger number, and high must differ from low.
    double low;
    double high;
    double top;
    double bottom;
    // On the axis {0, 100, 28, 128} the value 75 lands on row 128 - 0.75 * 100 = 53. Values
    // outside the range land outside the plot, so callers clamp or widen the axis first.
    double y(double value) const { return bottom - (value - low) / (high - low) * (bottom - top); }
};

std::string AxisGrid(const Axis& axis, double left, double right, double step,
                     const std::string& suffix) {
    std::string svg;
    // Starts at the first multiple of step not below low. The thousandth of a step added to high
    // keeps the last line when the repeated additions have drifted slightly above it.
    for (double v = std::ceil(axis.low / step) * step; v <= axis.high + step / 1000; v += step) {
        const double y = axis.y(v);
        // The zero line is darker. It is found with a tolerance, because a sum of steps may miss 0
        // by a rounding error.
        svg += SvgLine(left, y, right, y, std::fabs(v) < step / 1000 ? "#555" : "#ddd");
        // Steps below 1 need a decimal, or neighbouring labels such as 0.5 and 1.0 could read the
        // same.
        svg += SvgText(left - 4, y + 4, Fixed(v, step < 1 ? 1 : 0) + suffix, "end", 10);
    }
    return svg;
}

// Twelve bars in run order for one figure of the blocks; a block without the
// figure gets a dash.
std::string BlockBars(const RunFigures& run, const Axis& axis, double left, double width,
                      const std::function<std::optional<double>(const BlockFigures&)>& value) {
    std::string svg;
    // The band depends on the fixed number of positions, not on the blocks present, so a shorter
    // run leaves room at the right and its bars keep their usual width.
    const double band = width / kBlockPositions;
    for (size_t i = 0; i < run.blocks.size(); ++i) {
        const BlockFigures& block = run.blocks[i];
        const double x = left + band * static_cast<double>(i);
        const std::optional<double> v = value(block);
        if (!v) {
            svg += SvgText(x + band / 2, axis.bottom - 4, kMissing, "middle", 12);
            continue;
        }
        // The bar is held within the axis, while the label and the tooltip below give the value
        // itself.
        const double y = axis.y(std::clamp(*v, axis.low, axis.high));
        // A block not completed is drawn as an outline: its figure rests on
        // part of its trials.
        const bool partial = block.status != "complete";
        // The colour tells the two tasks apart. BlockChart's legend repeats these colours and the
        // dashed outline, so they must be changed together.
        const char* colour = block.recognition ? "#E69F00" : "#0072B2";
        // The bar takes the middle 64 % of its band, with 18 % free on either side.
        svg += "<rect x=\"" + Fixed(x + band * 0.18, 1) + "\" y=\"" + Fixed(y, 1) + "\" width=\"" +
               Fixed(band * 0.64, 1) + "\" height=\"" + Fixed(axis.bottom - y, 1) + "\" fill=\"" +
               (partial ? "#fff" : colour) + "\" stroke=\"" + colour +
               "\" stroke-width=\"1.5\" stroke-dasharray=\"" + (partial ? "4 2" : "none") +
               "\"><title>block " + Num(block.position) + ": " + Fixed(*v, 1) +
               (partial ? " (not completed)" : "") + "</title></rect>";
        svg += SvgText(x + band / 2, y - 3, Fixed(*v, 0), "middle", 9);
    }
    return svg;
}

// Names one column of the effect chart and sets the column order through the map: longer face
// durations first, then the relation's enum value. Pools that agree in both share a column, even
// if they differ in facesShown.
struct PoolKey {
    Relation relation;
    uint32_t faceDuration;
    bool operator<(const PoolKey& other) const {
        if (faceDuration != other.faceDuration) {
            return faceDuration > other.faceDuration;
        }
        return static_cast<int>(relation) < static_cast<int>(other.relation);
    }
};

std::string PoolName(const PoolKey& key) {
    return std::string(RelationName(key.relation)) + ", " + Num(key.faceDuration) + " ms";
}

// The dots stand 30 pixels apart from x + 56, which puts the sixth at x + 206. EffectChart places
// the sign for incomplete runs at 246 to stay clear of it.
std::string ConditionLegend(double x, double y) {
    std::string svg = SvgText(x, y, "condition", "start", 10);
    for (uint32_t c = 1; c <= 6; ++c) {
        const double cx = x + 56 + (c - 1) * 30;
        svg += "<circle cx=\"" + Fixed(cx, 1) + "\" cy=\"" + Fixed(y - 4, 1) +
               "\" r=\"4\" fill=\"" + ConditionColour(c) + "\"/>" +
               SvgText(cx + 7, y, Num(c), "start", 10);
    }
    return svg;
}

// A point per run with its interval, placed within its category by the run's
// condition so that runs of one condition stand together. An incomplete run
// is drawn hollow.
std::string RunPoint(double x, const Axis& axis, double value, const std::optional<Interval>& ci,
                     uint32_t condition, const std::string& label, bool incomplete) {
    std::string svg;
    // The interval is drawn before the circle, so that the circle, hollow or filled, covers the
    // line where they meet.
    if (ci) {
        svg += SvgLine(x, axis.y(ci->low), x, axis.y(ci->high), ConditionColour(condition), 1.2);
    }
    // The label goes into the tooltip as markup, so callers pass names that are already escaped.
    svg += "<circle cx=\"" + Fixed(x, 1) + "\" cy=\"" + Fixed(axis.y(value), 1) +
           "\" r=\"4\" fill=\"" + (incomplete ? "#fff" : ConditionColour(condition)) +
           "\" stroke=\"" + (incomplete ? ConditionColour(condition) : "#222") +
           "\" stroke-width=\"" + (incomplete ? "1.6" : "0.6") + "\"><title>" + label +
           (incomplete ? " (incomplete run)" : "") + "</title></circle>";
    return svg;
}

// The legend's sign for a hollow point.
std::string IncompleteLegend(double x, double y) {
    return "<circle cx=\"" + Fixed(x, 1) + "\" cy=\"" + Fixed(y - 4, 1) +
           "\" r=\"4\" fill=\"#fff\" stroke=\"#555\" stroke-width=\"1.6\"/>" +
           SvgText(x + 7, y, "incomplete run", "start", 10);
}

// Spreads the conditions from 15 % to 85 % of the band: in a band of 100 pixels they stand at 15,
// 29, 43, 57, 71 and 85. The clamp also keeps a condition of 0 from wrapping round in the unsigned
// subtraction.
double ConditionOffset(uint32_t condition, double band) {
    return band * (0.15 + 0.7 * (std::clamp(condition, 1u, 6u) - 1) / 5.0);
}

std::string ConditionList(const std::vector<uint32_t>& conditions) {
    std::string text;
    for (uint32_t c : conditions) {
        text += (text.empty() ? "" : ", ") + Num(c);
    }
    return text;
}

// The arrowhead at the edge x of a forest plot where a run's interval goes on
// beyond the scale to `end`: pointing left for a negative size, right for a
// positive one.
std::string CutMark(double x, double y, double size, const char* colour, double end) {
    // The base of the arrowhead stands on the edge and its tip lies outside the plot: x 12 with
    // size -3 has its tip at 9. The sign serves only the direction, so the height uses the
    // absolute size.
    return "<polygon class=\"cut\" points=\"" + Fixed(x + size, 1) + "," + Fixed(y, 1) + " " +
           Fixed(x, 1) + "," + Fixed(y - std::fabs(size), 1) + " " + Fixed(x, 1) + "," +
           Fixed(y + std::fabs(size), 1) + "\" fill=\"" + colour + "\"><title>interval to " +
           Fixed(end, 1) + " ms, beyond the scale</title></polygon>";
}

// One group's forest: each run's effect with its bootstrap interval, sorted
// by effect, the rows thinning as runs are added so that the panel keeps its
// height; the group's mean with its t interval as a diamond below.
std::string ForestPlot(const StudyGroup& group, const std::vector<RunFigures>& runs, double low,
                       double high) {
    const double left = 12;
    const double right = 332;
    const double top = 34;
    const size_t n = group.effects.size();
    // Rows share 220 pixels within limits: 10 runs get the full 9 pixels each, 100 runs get 2.2.
    // From 184 runs on the lower limit of 1.2 holds and the panel grows after all. The max avoids
    // dividing by zero for an empty group.
    const double row = std::clamp(220.0 / std::max<size_t>(n, 1), 1.2, 9.0);
    const double bottom = top + row * static_cast<double>(n);
    // The 88 pixels below the rows hold the diamond, the line with the mean, the caption and the
    // condition legend, which are placed from bottom or from height.
    const double height = bottom + 88;
    const auto x = [&](double v) {
        // Clamping keeps every mark on the plot: low maps to 12, high to 332, and whatever lies
        // beyond is drawn at the edge.
        return left + (std::clamp(v, low, high) - low) / (high - low) * (right - left);
    };
    std::string svg = "<svg viewBox=\"0 0 344 " + Fixed(height, 0) + "\" width=\"344\" height=\"" +
                      Fixed(height, 0) + "\" role=\"img\" aria-label=\"Forest plot " +
                      GroupName(group) + "\" data-scale-low=\"" + Fixed(low, 3) +
                      "\" data-scale-high=\"" + Fixed(high, 3) + "\">";
    svg += SvgText(left, 14,
                   "<tspan font-weight=\"bold\">" + GroupName(group) + "</tspan>: conditions " +
                       ConditionList(group.conditions) + ", n = " + Num(n),
                   "start", 11);
    const double step = NiceStep(high - low, 5);
    for (double v = std::ceil(low / step) * step; v <= high + step / 1000; v += step) {
        // Down to the group's diamond, clear of the line of text below it.
        svg += SvgLine(x(v), top - 4, x(v), bottom + 26,
                       std::fabs(v) < step / 1000 ? "#555" : "#e4e4e4");
        svg += SvgText(x(v), top - 8, Fixed(v, 0), "middle", 9);
    }
    // group.effects and group.runs belong together by index, so a list of indices is sorted and
    // both stay as they are. The stable sort leaves runs of equal effect in the group's order.
    std::vector<size_t> order(n);
    for (size_t k = 0; k < n; ++k) {
        order[k] = k;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return group.effects[a] < group.effects[b]; });
    for (size_t k = 0; k < n; ++k) {
        // group.runs holds positions in the list of all runs, so the same full list that the study
        // was made from must be passed in.
        const RunFigures& run = runs[group.runs[order[k]]];
        const double y = top + row * (static_cast<double>(k) + 0.5);
        const uint32_t condition = run.record.record.condition;
        // The group carries only the effect, so the interval is looked up in the run's pool with
        // the same relation, duration and facesShown. If that pool has no interval, the run is
        // drawn as a point alone.
        for (const PoolFigures& pool : run.pools) {
            if (pool.relation != group.relation || pool.faceDuration != group.faceDuration ||
                pool.facesShown != group.facesShown || !pool.priming.effectInterval) {
                continue;
            }
            const Interval& interval = *pool.priming.effectInterval;
            // The line takes at most 60 % of the row, so lines of neighbouring runs stay apart:
            // 0.7 pixels in a row of 1.2.
            svg += SvgLine(x(interval.low), y, x(interval.high), y, ConditionColour(condition),
                           std::min(row * 0.6, 1.2));
            // An interval that goes on beyond the scale ends in an arrowhead at
            // the edge, so that it does not read as ending there.
            const double size = std::clamp(row * 0.5, 1.5, 3.5);
            if (interval.low < low) {
                svg += CutMark(left, y, -size, ConditionColour(condition), interval.low);
            }
            if (interval.high > high) {
                svg += CutMark(right, y, size, ConditionColour(condition), interval.high);
            }
        }
        const bool incomplete = IncompleteRun(run);
        // The lower limit wins in thin rows: a row of 1.2 would give 0.54 and gets 0.9, so the
        // points of neighbouring runs overlap there.
        const double r = std::clamp(row * 0.45, 0.9, 3.2);
        svg += "<circle cx=\"" + Fixed(x(group.effects[order[k]]), 1) + "\" cy=\"" + Fixed(y, 1) +
               "\" r=\"" + Fixed(r, 1) + "\" fill=\"" + (incomplete ? "#fff" : "#222") +
               "\" stroke=\"#222\" stroke-width=\"" + (incomplete ? "0.8" : "0") + "\"><title>" +
               RunTitle(run) + ": " + Fixed(group.effects[order[k]], 1) + " ms" +
               (incomplete ? " (incomplete run)" : "") + "</title></circle>";
    }
    // A group without a test or without its interval gets neither diamond nor mean line. The
    // diamond's side corners mark the ends of the interval, its upper and lower corners the mean.
    if (group.test && group.test->interval) {
        const double y = bottom + 16;
        const double mean = group.test->estimate;
        svg += "<polygon points=\"" + Fixed(x(group.test->interval->low), 1) + "," + Fixed(y, 1) +
               " " + Fixed(x(mean), 1) + "," + Fixed(y - 7, 1) + " " +
               Fixed(x(group.test->interval->high), 1) + "," + Fixed(y, 1) + " " +
               Fixed(x(mean), 1) + "," + Fixed(y + 7, 1) +
               "\" fill=\"#0072B2\" stroke=\"#003e66\"/>";
        // Four decimals would show a very small p as 0.0000, so below 0.0001 the bound is written.
        // Its sign is an entity because SvgText does not escape.
        svg += SvgText(
            left, y + 24,
            "mean " + Fixed(mean, 1) + " ms, 95 % " + IntervalText(group.test->interval, 1) +
                (group.test->p
                     ? ", p " + (*group.test->p < 0.0001 ? std::string("&lt; 0.0001")
                                                         : "= " + Fixed(*group.test->p, 4))
                     : std::string()),
            "start", 10);
    }
    svg += SvgText((left + right) / 2, height - 20,
                   "priming effect (ms); rows: runs sorted by effect, line: 95 % bootstrap",
                   "middle", 9);
    svg += ConditionLegend(left, height - 4);
    return svg + "</svg>\n";
}

}  // namespace

// The blocks of a run in order: the share of correct first responses above,
// the median first reaction time of correct trials below.
std::string BlockChart(const RunFigures& run) {
    // Two panels stand one above the other with the same left edge and width, so a block's two
    // bars and its position number line up.
    const double left = 58;
    const double width = 620;
    const double right = left + width;
    double slowest = 0;
    for (const BlockFigures& block : run.blocks) {
        // A block without a median counts as 0 here and so has no say in the scale.
        slowest = std::max(slowest, block.medianRt.value_or(0));
    }
    // The axis reaches at least 500 ms and ends on a whole step. With a slowest median of 430 the
    // step is 200 and the top 600; with 900 they are 500 and 1000.
    const double rtStep = NiceStep(std::max(slowest, 500.0), 4);
    const double rtHigh = std::ceil(std::max(slowest, 500.0) / rtStep) * rtStep;
    const Axis share{0, 100, 28, 128};
    const Axis rt{0, rtHigh, 168, 268};
    std::string svg =
        "<svg viewBox=\"0 0 712 318\" "
        "width=\"712\" height=\"318\" role=\"img\" aria-label=\"Blocks of the run\">";
    svg += SvgText(left, 16, "Correct first responses (%)", "start", 12);
    svg += AxisGrid(share, left, right, 25, "");
    svg += BlockBars(run, share, left, width, [](const BlockFigures& b) -> std::optional<double> {
        // Without answers there is no share: the block gets the dash rather than a bar of 0 %, and
        // the division by zero is avoided.
        if (b.answered == 0) {
            return std::nullopt;
        }
        // The factor 100.0 comes first so that the division is done in floating point: 45 of 60
        // gives 75.
        return 100.0 * b.correct / b.answered;
    });
    // Chance for the two keys: the line recognition is read against.
    svg += "<line x1=\"" + Fixed(left, 1) + "\" y1=\"" + Fixed(share.y(50), 1) + "\" x2=\"" +
           Fixed(right, 1) + "\" y2=\"" + Fixed(share.y(50), 1) +
           "\" stroke=\"#c33\" stroke-width=\"1.2\" stroke-dasharray=\"6 3\"/>" +
           SvgText(right + 2, share.y(50) + 3, "50 %", "start", 9);
    svg += SvgText(left, 156, "Median first reaction time of correct responses (ms)", "start", 12);
    svg += AxisGrid(rt, left, right, rtStep, "");
    svg += BlockBars(run, rt, left, width, [](const BlockFigures& b) { return b.medianRt; });
    // The same band as in BlockBars, also counted by index, so each number stands under its own
    // bars.
    const double band = width / kBlockPositions;
    for (size_t i = 0; i < run.blocks.size(); ++i) {
        const double x = left + band * (static_cast<double>(i) + 0.5);
        svg += SvgText(x, 284, Num(run.blocks[i].position), "middle", 11);
    }
    svg += SvgText(left + width / 2, 300, "block position", "middle", 11);
    svg += "<rect x=\"" + Fixed(left, 0) +
           "\" y=\"306\" width=\"10\" height=\"10\" "
           "fill=\"#0072B2\"/>" +
           SvgText(left + 14, 315, "Left-right", "start", 10) + "<rect x=\"" + Fixed(left + 80, 0) +
           "\" y=\"306\" width=\"10\" height=\"10\" fill=\"#E69F00\"/>" +
           SvgText(left + 94, 315, "Recognition", "start", 10) + "<rect x=\"" +
           Fixed(left + 180, 0) +
           "\" y=\"306\" width=\"10\" height=\"10\" fill=\"#fff\" stroke=\"#0072B2\" "
           "stroke-dasharray=\"4 2\"/>" +
           SvgText(left + 194, 315, "block not completed", "start", 10);
    if (IncompleteRun(run)) {
        svg += SvgText(right, 16,
                       run.check.progress.interrupted ? "interrupted run" : "incomplete run", "end",
                       12);
    }
    return svg + "</svg>\n";
}

// The priming effect per run by relation and face duration.
std::string EffectChart(const ReportInput& input) {
    // Filled in two steps: the first loop only collects the keys, and the columns are numbered
    // later, once the map holds them all in order.
    std::map<PoolKey, int> keys;
    // The scale covers at least -50 to 50 ms, so small effects are not blown up and the zero line
    // is always on the chart.
    double low = -50;
    double high = 50;
    for (const RunFigures& run : input.runs) {
        for (const PoolFigures& pool : run.pools) {
            keys[{pool.relation, pool.faceDuration}] = 0;
            const PrimingFigures& p = pool.priming;
            if (p.effect) {
                // Relies on an effect coming with its interval, which is read here without a test
                // of its own.
                low = std::min({low, *p.effect, p.effectInterval->low});
                high = std::max({high, *p.effect, p.effectInterval->high});
            }
        }
    }
    // Both ends are moved outwards to whole steps. A range of -50 to 130 gives a step of 50 and an
    // axis from -50 to 150, so the axis needs no clamping for points or intervals.
    const double step = NiceStep(high - low, 5);
    const Axis axis{std::floor(low / step) * step, std::ceil(high / step) * step, 30, 250};
    const double left = 56;
    const double band = 100;
    // Room for at least four columns, which also leaves space for the title and the legends when
    // there are fewer pools.
    const double width = band * std::max<size_t>(keys.size(), 4);
    std::string svg = "<svg viewBox=\"0 0 " + Fixed(left + width + 10, 0) + " 300\" width=\"" +
                      Fixed(left + width + 10, 0) +
                      "\" height=\"300\" role=\"img\" aria-label=\"Priming effect per run\">";
    svg += SvgText(left, 16, "Priming effect (ms, without face &#8722; with face), 95 % interval",
                   "start", 11);
    svg += AxisGrid(axis, left, left + width, step, "");
    int index = 0;
    // slot refers to the value inside the map, so the assignment stores the column number that the
    // loop over the runs reads back.
    for (auto& [key, slot] : keys) {
        slot = index++;
        const double x = left + band * slot;
        svg += SvgText(x + band / 2, 266, PoolName(key), "middle", 10);
        if (slot > 0) {
            svg += SvgLine(x, axis.top, x, axis.bottom, "#eee");
        }
    }
    for (const RunFigures& run : input.runs) {
        for (const PoolFigures& pool : run.pools) {
            if (!pool.priming.effect) {
                continue;
            }
            // The key is already in the map, since the first loop entered every pool. Column 1 and
            // condition 1 give 56 + 100 + 15 = 171.
            const double x = left + band * keys[{pool.relation, pool.faceDuration}] +
                             ConditionOffset(run.record.record.condition, band);
            svg += RunPoint(x, axis, *pool.priming.effect, pool.priming.effectInterval,
                            run.record.record.condition,
                            FileHtml(run.file) + ", run " + Num(run.record.run) + ": " +
                                Fixed(*pool.priming.effect, 1) + " ms",
                            IncompleteRun(run));
        }
    }
    svg += ConditionLegend(left, 290) + IncompleteLegend(left + 246, 290);
    return svg + "</svg>\n";
}

// Each run's recognition d' by condition.
std::string DPrimeChart(const ReportInput& input) {
    // The starting range holds 0, so the chance label below always has its line on the chart.
    double low = -1;
    double high = 3;
    for (const RunFigures& run : input.runs) {
        if (run.recognition.dPrime) {
            low = std::min(low, *run.recognition.dPrime);
            high = std::max(high, *run.recognition.dPrime);
        }
    }
    const double step = NiceStep(high - low, 4);
    const Axis axis{std::floor(low / step) * step, std::ceil(high / step) * step, 30, 250};
    const double left = 40;
    const double band = 36;
    const double width = band * 6;
    std::string svg = "<svg viewBox=\"0 0 " + Fixed(left + width + 10, 0) + " 300\" width=\"" +
                      Fixed(left + width + 10, 0) +
                      "\" height=\"300\" role=\"img\" aria-label=\"Recognition d' per run\">";
    svg += SvgText(left, 16, "Recognition d&#8242;", "start", 11);
    svg += AxisGrid(axis, left, left + width, step, "");
    for (uint32_t c = 1; c <= 6; ++c) {
        svg += SvgText(left + band * (c - 0.5), 266, Num(c), "middle", 10);
    }
    svg += SvgText(left + width / 2, 282, "condition", "middle", 10);
    std::map<uint32_t, int> perCondition;
    for (const RunFigures& run : input.runs) {
        if (!run.recognition.dPrime) {
            continue;
        }
        // A condition outside 1 to 6 joins the nearest column, and c also sets the point's colour,
        // so the two agree.
        const uint32_t c = std::clamp(run.record.record.condition, 1u, 6u);
        const int k = perCondition[c]++;
        // Points of one condition take five places in turn, from 30 % to 70 % of the band, to lie
        // less on top of each other. The sixth run is back at the first place.
        const double x = left + band * (c - 1) + band * (0.3 + 0.1 * (k % 5));
        svg += RunPoint(x, axis, *run.recognition.dPrime, std::nullopt, c,
                        FileHtml(run.file) + ", run " + Num(run.record.run) + ": d' " +
                            Fixed(*run.recognition.dPrime, 2),
                        IncompleteRun(run));
    }
    svg += SvgText(left + width, axis.y(0) - 3, "chance", "end", 9);
    return svg + "</svg>\n";
}

// Uses the wording of the effect chart's columns. facesShown is not part of it, so groups that
// differ only in that have the same name.
std::string GroupName(const StudyGroup& group) {
    return PoolName({group.relation, group.faceDuration});
}

// Draws the forests side by side on one common scale, so that effects can be compared between
// groups. With no effect in any group the result is empty, without even the surrounding div.
std::string ForestPlots(const StudyFigures& study, const std::vector<RunFigures>& runs) {
    std::vector<double> effects;
    for (const StudyGroup& group : study.groups) {
        effects.insert(effects.end(), group.effects.begin(), group.effects.end());
    }
    if (effects.empty()) {
        return "";
    }
    // One scale for every group, wide enough for the runs' effects; a run's
    // interval beyond it is cut at the edge, with an arrowhead.
    const double low = std::min(-20.0, *std::min_element(effects.begin(), effects.end()));
    const double high = std::max(20.0, *std::max_element(effects.begin(), effects.end()));
    // Leaves 8 % free at each end: with effects within -20 to 20 the scale runs from -23.2 to
    // 23.2, and the outermost points stay off the edge.
    const double margin = (high - low) * 0.08;
    std::string html = "<div class=\"charts\">\n";
    for (const StudyGroup& group : study.groups) {
        // One forest per relation and duration: the runs' pooled effects.
        bool pooled = true;
        // A group with a nonzero facesShown is passed over when a group of the same face duration
        // has facesShown 0, as its runs would otherwise be drawn twice. Where there is no such
        // group it gets its own forest.
        for (const StudyGroup& other : study.groups) {
            pooled = pooled && !(group.facesShown != 0 && other.facesShown == 0 &&
                                 other.faceDuration == group.faceDuration);
        }
        if (pooled && !group.effects.empty()) {
            html += ForestPlot(group, runs, low - margin, high + margin);
        }
    }
    return html + "</div>\n";
}

}  // namespace results_tool::page
