// The report page: plain HTML with inline CSS and SVG, no script and nothing
// fetched, so that it opens offline in any browser and prints on A4 with a
// page per run. Every text that comes from a record or a file name is escaped.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "csv_export.h"
#include "report.h"
#include "report_session.h"

namespace results_tool {

namespace {

// The class names are a contract with the code below: verdict with ok, warn or bad from VerdictBox
// and InputVerdict, n from Cell, across and path from AcrossRunsSection. In print, each run and
// the Input section start on a new page, and tables and charts are kept whole where they fit.
const char kStyle[] = R"(
body { font: 10.5pt/1.35 "Liberation Sans", Arial, Helvetica, sans-serif; color: #111;
       margin: 1.5em auto; max-width: 60em; padding: 0 1em; }
h1 { font-size: 1.6em; margin: 0 0 .2em; }
h2 { font-size: 1.3em; margin: 1.2em 0 .4em; border-bottom: 2px solid #345; }
h3 { font-size: 1.05em; margin: 1em 0 .3em; }
table { border-collapse: collapse; margin: .3em 0 .8em; font-size: .9em; }
th, td { border: 1px solid #bbb; padding: .15em .45em; text-align: left; vertical-align: top; }
th { background: #e8ecf0; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
dl.who { display: grid; grid-template-columns: max-content auto max-content auto;
         gap: .1em 1em; margin: .4em 0; }
dl.who dt { font-weight: bold; }
dl.who dd { margin: 0; }
.verdict { padding: .4em .7em; margin: .5em 0; border-left: 6px solid; }
.verdict.ok { border-color: #2a7; background: #eef8f2; }
.verdict.warn { border-color: #d80; background: #fdf5e6; }
.verdict.bad { border-color: #c33; background: #fbeeee; }
.verdict ul { margin: .2em 0 0; padding-left: 1.2em; }
.none { color: #777; }
table.across { font-size: .85em; }
td.path { word-break: break-all; min-width: 10em; }
.note { color: #444; font-size: .9em; }
svg { display: block; max-width: 100%; height: auto; margin: .3em 0; }
svg text { font-family: "Liberation Sans", Arial, Helvetica, sans-serif; }
.charts { display: flex; flex-wrap: wrap; gap: 1em; align-items: flex-start; }
@page { size: A4; margin: 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9pt; }
  section.run, section.input { break-before: page; }
  table, svg, .verdict { break-inside: avoid; }
  h2, h3 { break-after: avoid; }
  th { background: #e8ecf0 !important; print-color-adjust: exact; -webkit-print-color-adjust: exact; }
}
)";

// What a cell shows for a figure that cannot be computed: an en dash, as an
// entity so that the source stays ASCII.
const char kMissing[] = "&#8211;";

// Colours of the six conditions (Okabe and Ito's palette, told apart also in
// grey print by their order on the chart).
const char* ConditionColour(uint32_t condition) {
    static const char* const colours[] = {"#E69F00", "#56B4E9", "#009E73",
                                          "#CC79A7", "#0072B2", "#D55E00"};
    // Conditions count from 1 and the array from 0. A damaged record can hold any number, so
    // everything outside 1 to 6 gets grey instead of reading past the array.
    return condition >= 1 && condition <= 6 ? colours[condition - 1] : "#777777";
}

std::string Fixed(double value, int decimals) {
    return Decimal(value, decimals);
}

// Returns an HTML entity for a missing value, so the result goes into markup as it stands. Passing
// it through HtmlEscape would show the entity's letters instead of the dash.
std::string Fixed(const std::optional<double>& value, int decimals) {
    return Decimal(value, decimals, kMissing);
}

std::string Num(uint64_t value) {
    return std::to_string(value);
}

// Only exactly one takes the singular, so zero reads "0 files".
std::string Counted(size_t n, const char* one, const char* many) {
    return Num(n) + " " + (n == 1 ? one : many);
}

// A p value below 0.0001 would round to "0.0000" or "0.0001", so a bound is shown instead. The
// less-than sign is already an entity because the text goes straight into a cell: 0.00003 gives
// "&lt; 0.0001" and 0.0312 gives "0.0312".
std::string PValue(double p) {
    if (p < 0.0001) {
        return "&lt; 0.0001";
    }
    return Fixed(p, 4);
}

// scale turns shares into per cent: low 0.412 and high 0.655 with scale 100 and one decimal give
// "[41.2, 65.5]". The scaling comes before the rounding, so no digits are lost.
std::string IntervalText(const std::optional<Interval>& interval, int decimals, double scale = 1) {
    if (!interval) {
        return kMissing;
    }
    return "[" + Fixed(interval->low * scale, decimals) + ", " +
           Fixed(interval->high * scale, decimals) + "]";
}

// A text from a record: control bytes shown as \xNN, the rest read as
// Windows-1252, all of it escaped.
std::string RecordHtml(const char* field, size_t size) {
    std::string visible;
    // The loop variable is unsigned because a plain char may be signed. A Windows-1252 letter such
    // as 0xE6 would then be negative, pass the test for control bytes and be shown as a code.
    for (unsigned char c : RecordText(field, size)) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned{c});
            visible += escaped;
        } else {
            visible += static_cast<char>(c);
        }
    }
    // The bytes are converted before they are escaped, as HtmlEscape expects UTF-8. The \xNN texts
    // are plain ASCII and pass through both steps unchanged.
    return HtmlEscape(Cp1252ToUtf8(visible));
}

std::string FileHtml(const std::string& path) {
    return HtmlEscape(PathToUtf8(path));
}

// Takes finished HTML and escapes nothing, so that cells can hold line breaks, lists and entities.
// Text from a record or a path must be escaped by the caller, as RecordHtml and FileHtml do.
// Numeric cells are set to the right and do not wrap.
std::string Cell(const std::string& html, bool numeric = false) {
    return numeric ? "<td class=\"n\">" + html + "</td>" : "<td>" + html + "</td>";
}

// The names are written as HTML, which lets a heading hold an entity such as the prime in
// d&#8242;. Only fixed texts belong here.
std::string HeaderRow(std::initializer_list<const char*> names) {
    std::string row = "<tr>";
    for (const char* name : names) {
        row += std::string("<th>") + name + "</th>";
    }
    return row + "</tr>\n";
}

// A choice screen's answer with the option's text, as the participant saw it.
std::string ChoiceText(uint32_t answer, std::initializer_list<const char*> options) {
    if (answer == 0) {
        return "not answered";
    }
    // Tested before the number of options, so that the mark for a skipped screen is never taken
    // for an option.
    if (answer == ANSWER_SKIPPED) {
        return "skipped";
    }
    // Answers count from 1, so 2 with "Kvinne" and "Mann" gives "2 (Mann)". A number past the last
    // option is shown bare, which keeps a damaged answer visible.
    if (answer <= options.size()) {
        return Num(answer) + " (" + options.begin()[answer - 1] + ")";
    }
    return Num(answer);
}

std::string StatusText(const std::string& status) {
    if (status == "not_reached") {
        return "not reached";
    }
    return status;
}

std::string RunTitle(const RunFigures& run) {
    return FileHtml(run.file) + ", run " + Num(run.record.run);
}

// The link in the table of all runs and the id of the run's section are both made here from the
// index in input.runs, so they meet only if both callers pass that same index. Index 0 gives
// "run-1", matching the heading "Run 1".
std::string RunAnchor(size_t index) {
    return "run-" + Num(index + 1);
}

// Keeps the first 19 characters, which in ISO form end with the seconds, and puts a space where
// the T stands at index 10. The text must be longer than 10 characters for that write to be in
// range.
std::string WhenText(const ResultsRecord& r) {
    std::string when = IsoLocalTime(r.localTime).substr(0, 19);
    when[10] = ' ';
    return when;
}

// A block without a design name is shown by its area number, so the cell is never blank. The name
// is converted and escaped here, so callers put the result straight into a cell.
std::string DesignText(const BlockFigures& block) {
    if (!block.design.empty()) {
        return HtmlEscape(Cp1252ToUtf8(block.design));
    }
    return "area " + Num(block.area);
}

std::string RelationText(Relation relation) {
    return RelationName(relation);
}

// --- charts -----------------------------------------------------------------

// The step between axis ticks for a range: 1, 2 or 5 times a power of ten.
double NiceStep(double range, int ticks) {
    // The smallest step allowed by the number of ticks, rounded up below: a range of 500 with 4
    // ticks gives raw 125 and power 100, and 2 times 100 is the first multiple that reaches it, so
    // the step is 200. The range must be above zero for the logarithm.
    const double raw = range / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    // Reached when raw lies between 5 and 10 times the power: 700 gives a step of 1000.
    return 10 * power;
}

// The text is placed as markup, so labels may hold entities and names must come escaped. y is the
// baseline of the letters, which is why callers add a few pixels to centre a label on a line.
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
    double low;
    double high;
    double top;
    double bottom;
    // SVG rows grow downwards, so larger values get smaller y. On an axis from 0 to 100 between
    // rows 28 and 128, the value 75 lands at 128 - 0.75 * 100 = 53. high must differ from low, or
    // this divides by zero.
    double y(double value) const { return bottom - (value - low) / (high - low) * (bottom - top); }
};

std::string AxisGrid(const Axis& axis, double left, double right, double step,
                     const std::string& suffix) {
    std::string svg;
    // Starts at the first multiple of step not below low. The small allowance at the end keeps the
    // top line when repeated addition has carried v slightly past high.
    for (double v = std::ceil(axis.low / step) * step; v <= axis.high + step / 1000; v += step) {
        const double y = axis.y(v);
        // Zero gets the darker line. It is tested with a tolerance because v is a running sum and
        // may miss zero by a rounding error.
        svg += SvgLine(left, y, right, y, std::fabs(v) < step / 1000 ? "#555" : "#ddd");
        svg += SvgText(left - 4, y + 4, Fixed(v, step < 1 ? 1 : 0) + suffix, "end", 10);
    }
    return svg;
}

// Twelve bars in run order for one figure of the blocks; a block without the
// figure gets a dash.
std::string BlockBars(const RunFigures& run, const Axis& axis, double left, double width,
                      const std::function<std::optional<double>(const BlockFigures&)>& value) {
    std::string svg;
    // BlockChart places its position labels with this same division, so the two must change
    // together for the numbers to stay under their bars.
    const double band = width / kBlockPositions;
    for (size_t i = 0; i < run.blocks.size(); ++i) {
        const BlockFigures& block = run.blocks[i];
        // A bar stands by its index in run.blocks, while its tooltip gives the block's own
        // position.
        const double x = left + band * static_cast<double>(i);
        const std::optional<double> v = value(block);
        // A missing figure gets a dash at the foot of the plot, so it cannot be taken for a bar of
        // height zero.
        if (!v) {
            svg += SvgText(x + band / 2, axis.bottom - 4, kMissing, "middle", 12);
            continue;
        }
        // Only the height of the bar is held within the axis, which also keeps the height from
        // going negative. The label and the tooltip show the value as measured.
        const double y = axis.y(std::clamp(*v, axis.low, axis.high));
        svg += "<rect x=\"" + Fixed(x + band * 0.18, 1) + "\" y=\"" + Fixed(y, 1) + "\" width=\"" +
               Fixed(band * 0.64, 1) + "\" height=\"" + Fixed(axis.bottom - y, 1) + "\" fill=\"" +
               (block.recognition ? "#E69F00" : "#0072B2") + "\"><title>block " +
               Num(block.position) + ": " + Fixed(*v, 1) + "</title></rect>";
        svg += SvgText(x + band / 2, y - 3, Fixed(*v, 0), "middle", 9);
    }
    return svg;
}

// The blocks of a run in order: the share of correct first responses above,
// the median first reaction time of correct trials below.
std::string BlockChart(const RunFigures& run) {
    const double left = 58;
    const double width = 620;
    const double right = left + width;
    // The largest median among the blocks sets the height of the lower plot, and a block without a
    // median counts as 0.
    double slowest = 0;
    for (const BlockFigures& block : run.blocks) {
        slowest = std::max(slowest, block.medianRt.value_or(0));
    }
    // At least 500 ms is shown, so a run without any median still has a usable axis. A slowest
    // median of 830 gives a step of 500 and a top of 1000, and with nothing above 500 the step is
    // 200 and the top 600.
    const double rtStep = NiceStep(std::max(slowest, 500.0), 4);
    const double rtHigh = std::ceil(std::max(slowest, 500.0) / rtStep) * rtStep;
    // Both plots are 100 pixels high and stand one above the other with the same left edge and
    // width, so the bars of one block line up. The fixed rows of the labels and the legend further
    // down depend on these numbers.
    const Axis share{0, 100, 28, 128};
    const Axis rt{0, rtHigh, 168, 268};
    std::string svg =
        "<svg viewBox=\"0 0 700 318\" "
        "width=\"700\" height=\"318\" role=\"img\" aria-label=\"Blocks of the run\">";
    svg += SvgText(left, 16, "Correct first responses (%)", "start", 12);
    svg += AxisGrid(share, left, right, 25, "");
    svg += BlockBars(run, share, left, width, [](const BlockFigures& b) -> std::optional<double> {
        // No answers means no share: the block gets a dash, and the division below never has a
        // zero divisor.
        if (b.answered == 0) {
            return std::nullopt;
        }
        return 100.0 * b.correct / b.answered;
    });
    svg += SvgText(left, 156, "Median first reaction time of correct responses (ms)", "start", 12);
    svg += AxisGrid(rt, left, right, rtStep, "");
    svg += BlockBars(run, rt, left, width, [](const BlockFigures& b) { return b.medianRt; });
    const double band = width / kBlockPositions;
    for (size_t i = 0; i < run.blocks.size(); ++i) {
        // The half band puts the number in the middle of the band, under the bar that BlockBars
        // drew for the same index.
        const double x = left + band * (static_cast<double>(i) + 0.5);
        svg += SvgText(x, 284, Num(run.blocks[i].position), "middle", 11);
    }
    svg += SvgText(left + width / 2, 300, "block position", "middle", 11);
    svg += "<rect x=\"" + Fixed(left, 0) +
           "\" y=\"306\" width=\"10\" height=\"10\" "
           "fill=\"#0072B2\"/>" +
           SvgText(left + 14, 315, "Left-right", "start", 10) + "<rect x=\"" + Fixed(left + 80, 0) +
           "\" y=\"306\" width=\"10\" height=\"10\" fill=\"#E69F00\"/>" +
           SvgText(left + 94, 315, "Recognition", "start", 10);
    return svg + "</svg>\n";
}

struct PoolKey {
    Relation relation;
    uint32_t faceDuration;
    // The order of the categories on the effect chart, as std::map sorts by it: longer faces
    // first, then relations in the order of their enum values. Both fields are compared, so two
    // pools share a category only if both agree.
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

// The circles start 56 pixels in to leave room for the word and follow at 30 pixels each, so
// condition 3 stands at x + 116. The colours come from ConditionColour, the same source as the
// points.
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
// condition so that runs of one condition stand together.
std::string RunPoint(double x, const Axis& axis, double value, const std::optional<Interval>& ci,
                     uint32_t condition, const std::string& label) {
    std::string svg;
    // The interval is drawn before the circle so that the circle lies on top. Nothing is clamped
    // here, so the caller's axis has to reach both ends of the interval.
    if (ci) {
        svg += SvgLine(x, axis.y(ci->low), x, axis.y(ci->high), ConditionColour(condition), 1.2);
    }
    svg += "<circle cx=\"" + Fixed(x, 1) + "\" cy=\"" + Fixed(axis.y(value), 1) +
           "\" r=\"4\" fill=\"" + ConditionColour(condition) +
           "\" stroke=\"#222\" stroke-width=\"0.6\"><title>" + label + "</title></circle>";
    return svg;
}

// Spreads the six conditions from 15 % to 85 % of the band, clear of the lines between categories.
// In a band of 100 pixels, condition 1 stands at 15, condition 3 at 43 and condition 6 at 85.
// Numbers outside 1 to 6 are drawn at the nearer end.
double ConditionOffset(uint32_t condition, double band) {
    return band * (0.15 + 0.7 * (std::clamp(condition, 1u, 6u) - 1) / 5.0);
}

// The priming effect per run by relation and face duration.
std::string EffectChart(const ReportInput& input) {
    // Filled in three passes: the first collects the categories and the range of values, the
    // second numbers the categories in sorted order, and the third looks the numbers up to place
    // the points.
    std::map<PoolKey, int> keys;
    double low = -50;
    double high = 50;
    for (const RunFigures& run : input.runs) {
        for (const PoolFigures& pool : run.pools) {
            // Entered before the effect is tested, so a category whose effects could not be
            // computed still gets its place and name on the chart.
            keys[{pool.relation, pool.faceDuration}] = 0;
            const PrimingFigures& p = pool.priming;
            if (p.effect) {
                // The interval is read without a test of its own: an effect is expected to come
                // with its interval. Including both ends keeps the interval lines inside the plot.
                low = std::min({low, *p.effect, p.effectInterval->low});
                high = std::max({high, *p.effect, p.effectInterval->high});
            }
        }
    }
    // The axis is widened to whole steps so that the grid lines fall on its edges. The starting
    // range of -50 to 50 gives a step of 20 and an axis from -60 to 60.
    const double step = NiceStep(high - low, 5);
    const Axis axis{std::floor(low / step) * step, std::ceil(high / step) * step, 30, 250};
    const double left = 56;
    const double band = 100;
    // Counts at least one category, so the chart keeps a width even when no run has a pool.
    const double width = band * std::max<size_t>(keys.size(), 1);
    std::string svg = "<svg viewBox=\"0 0 " + Fixed(left + width + 10, 0) + " 300\" width=\"" +
                      Fixed(left + width + 10, 0) +
                      "\" height=\"300\" role=\"img\" aria-label=\"Priming effect per run\">";
    svg += SvgText(left, 16, "Priming effect (ms, without face &#8722; with face), 95 % interval",
                   "start", 11);
    svg += AxisGrid(axis, left, left + width, step, "");
    int index = 0;
    // The reference writes each number back into the map. Slots follow the map's sorted order and
    // not the order in which the runs were read.
    for (auto& [key, slot] : keys) {
        slot = index++;
        const double x = left + band * slot;
        svg += SvgText(x + band / 2, 266, PoolName(key), "middle", 10);
        // The first category has no line, as its left side is the edge of the plot.
        if (slot > 0) {
            svg += SvgLine(x, axis.top, x, axis.bottom, "#eee");
        }
    }
    for (const RunFigures& run : input.runs) {
        for (const PoolFigures& pool : run.pools) {
            if (!pool.priming.effect) {
                continue;
            }
            // Each key was entered in the first pass, so this lookup finds its slot and does not
            // add a new entry.
            const double x = left + band * keys[{pool.relation, pool.faceDuration}] +
                             ConditionOffset(run.record.record.condition, band);
            svg += RunPoint(x, axis, *pool.priming.effect, pool.priming.effectInterval,
                            run.record.record.condition,
                            FileHtml(run.file) + ", run " + Num(run.record.run) + ": " +
                                Fixed(*pool.priming.effect, 1) + " ms");
        }
    }
    svg += ConditionLegend(left, 290);
    return svg + "</svg>\n";
}

// Each run's recognition d' by condition.
std::string DPrimeChart(const ReportInput& input) {
    // The least range shown: -1 to 3 gives a step of 1. Values beyond it widen the axis, so no
    // point falls outside the plot.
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
        // A condition outside 1 to 6 is drawn in the nearest column and in that column's colour.
        // The table of runs still shows the number as recorded.
        const uint32_t c = std::clamp(run.record.record.condition, 1u, 6u);
        const int k = perCondition[c]++;
        // Runs of one condition are spread over five places so that equal values do not hide each
        // other: with a band of 36 pixels the first stands 10.8 into its column and the fifth
        // 25.2. The sixth starts again at the first place.
        const double x = left + band * (c - 1) + band * (0.3 + 0.1 * (k % 5));
        svg += RunPoint(x, axis, *run.recognition.dPrime, std::nullopt, c,
                        FileHtml(run.file) + ", run " + Num(run.record.run) + ": d' " +
                            Fixed(*run.recognition.dPrime, 2));
    }
    return svg + "</svg>\n";
}

// --- sections -----------------------------------------------------------------

// A line at the top of the page that tells whether the input read whole.
std::string InputVerdict(const ReportInput& input) {
    // Counts files with a fault, not the faults themselves. Damaged records are counted apart, so
    // a file that read whole can still make the verdict bad.
    size_t faults = 0;
    for (const ReportFile& file : input.files) {
        faults += file.fault.empty() ? 0 : 1;
    }
    // Copies set aside are named at the end; they alone are no damage.
    const std::string copies =
        input.setAside.empty()
            ? ""
            : " " + Counted(input.setAside.size(), "copy of a run", "copies of runs") +
                  " set aside, so that each run counts once; see <a href=\"#input\">Input</a>.";
    if (faults == 0 && input.damaged.empty()) {
        return "<div class=\"verdict ok\">Every file read whole; no record is damaged." + copies +
               "</div>\n";
    }
    std::string found;
    if (faults > 0) {
        found = Counted(faults, "file", "files") + " with a fault";
    }
    if (!input.damaged.empty()) {
        // The comma is added only after a count of files, giving for example "1 file with a fault,
        // 2 damaged records".
        found += (found.empty() ? "" : ", ") +
                 Counted(input.damaged.size(), "damaged record", "damaged records");
    }
    return "<div class=\"verdict bad\"><b>Damaged input:</b> " + found +
           "; see <a href=\"#input\">Input</a> at the end." + copies + "</div>\n";
}

// The id is the target of the links in InputVerdict. Copies and damaged records each have their
// heading even when there are none, so the reader sees "none" instead of having to infer it.
std::string FilesSection(const ReportInput& input) {
    std::string html = "<section class=\"input\" id=\"input\">\n<h2>Input</h2>\n<table>\n" +
                       HeaderRow({"file", "bytes", "whole records", "runs", "reading"});
    for (const ReportFile& file : input.files) {
        html += "<tr>" + Cell(FileHtml(file.report.path)) + Cell(Num(file.report.size), true) +
                Cell(Num(file.report.records), true) + Cell(Num(file.runs), true) +
                Cell(file.fault.empty() ? "read whole" : "<b>" + HtmlEscape(file.fault) + "</b>") +
                "</tr>\n";
    }
    html += "</table>\n<h3>Copies set aside</h3>\n";
    if (input.setAside.empty()) {
        html += "<p class=\"none\">none</p>\n";
    } else {
        html += "<table>\n" + HeaderRow({"file", "record", "copy of", "set aside"});
        for (const SetAsideCopy& c : input.setAside) {
            // The two texts about the copy pass through PathToUtf8 like the file name, and are
            // escaped only after that conversion.
            html += "<tr>" + Cell(FileHtml(c.file)) +
                    Cell("run " + Num(c.run) + " at offset " + Num(c.offset)) +
                    Cell(HtmlEscape(PathToUtf8(c.countedCopy))) +
                    Cell(HtmlEscape(PathToUtf8(c.why))) + "</tr>\n";
        }
        html += "</table>\n";
    }
    html += "<h3>Damaged records</h3>\n";
    if (input.damaged.empty()) {
        return html + "<p class=\"none\">none</p>\n</section>\n";
    }
    html += "<table>\n" + HeaderRow({"file", "record", "as read", "problems"});
    for (const DamagedRecord& d : input.damaged) {
        std::string problems = "<ul>";
        for (const std::string& p : d.problems) {
            problems += "<li>" + HtmlEscape(Cp1252ToUtf8(p)) + "</li>";
        }
        // In the third cell setAside is tested before recognised: a copy set aside may well be a
        // recognised record, yet it has no section on the page, so "shown below" would mislead.
        html += "<tr>" + Cell(FileHtml(d.file)) +
                Cell("run " + Num(d.run) + " at offset " + Num(d.offset)) +
                Cell(d.setAside     ? "a copy set aside, left out"
                     : d.recognised ? "shown below, with empty figures where damaged"
                                    : "not a results record, left out") +
                Cell(problems + "</ul>") + "</tr>\n";
    }
    return html + "</table>\n</section>\n";
}

// The pooled effect of a run's blocks with faces of one duration, with the
// relation those blocks had.
std::string EffectCell(const RunFigures& run, uint32_t faceDuration) {
    for (const PoolFigures& pool : run.pools) {
        // The first pool with this duration fills the cell.
        if (pool.faceDuration != faceDuration) {
            continue;
        }
        const PrimingFigures& p = pool.priming;
        // The relation is named even without an effect, so a dash tells that the run had such
        // blocks but their effect could not be computed.
        return Cell(std::string(RelationName(pool.relation)) + ": " +
                        (p.effect ? Fixed(p.effect, 1) + "<br>" + IntervalText(p.effectInterval, 1)
                                  : kMissing),
                    true);
    }
    // An empty cell and not a dash: this run has no pool with faces of this duration, so there was
    // nothing to compute.
    return Cell("");
}

std::string AcrossRunsSection(const ReportInput& input) {
    std::string html = "<h2>All runs</h2>\n";
    if (input.runs.empty()) {
        return html + "<p class=\"verdict bad\">The input holds no run.</p>\n";
    }
    // The durations are gathered from the runs themselves, so a column appears only if at least
    // one run has a pool for it.
    std::vector<uint32_t> durations;
    for (const RunFigures& run : input.runs) {
        for (const PoolFigures& pool : run.pools) {
            if (std::find(durations.begin(), durations.end(), pool.faceDuration) ==
                durations.end()) {
                durations.push_back(pool.faceDuration);
            }
        }
    }
    // Sorting through reverse iterators puts the largest first, so 80 ms stands before 40 ms.
    std::sort(durations.rbegin(), durations.rend());
    html +=
        "<table class=\"across\">\n<tr><th>run</th><th>lab</th><th>condition</th>"
        "<th>started</th><th>blocks completed</th>";
    for (uint32_t duration : durations) {
        html += "<th>priming effect, " + Num(duration) + " ms faces (ms) [95 %]</th>";
    }
    html += "<th>recognition correct [95 %]</th><th>p</th><th>d&#8242;</th><th>flags</th></tr>\n";
    for (size_t i = 0; i < input.runs.size(); ++i) {
        const RunFigures& run = input.runs[i];
        const ResultsRecord& r = run.record.record;
        html += "<tr><td class=\"path\"><a href=\"#" + RunAnchor(i) + "\">Run " + Num(i + 1) +
                "</a>: " + RunTitle(run) + "</td>" +
                Cell(RecordHtml(r.labNumber, sizeof r.labNumber)) + Cell(Num(r.condition), true) +
                Cell(WhenText(r)) + Cell(Num(run.check.blocksCompleted) + " of 12", true);
        // Walks the same list as the headings did, and EffectCell returns a cell in every case, so
        // the columns stay in line for runs that lack a duration.
        for (uint32_t duration : durations) {
            html += EffectCell(run, duration);
        }
        const RecognitionFigures& g = run.recognition;
        // Shares are kept as fractions and shown in per cent, so the share and its interval must
        // be scaled by the same 100.
        html += Cell(g.share ? Fixed(*g.share * 100, 1) + " %<br>" +
                                   IntervalText(g.shareInterval, 1, 100)
                             : kMissing,
                     true) +
                Cell(g.answered > 0 ? PValue(g.binomialP) : kMissing, true) +
                Cell(Fixed(g.dPrime, 2), true) +
                Cell(Num(run.flags.size() + run.check.problems.size()), true) + "</tr>\n";
    }
    html +=
        "</table>\n<div class=\"charts\">\n" + EffectChart(input) + DPrimeChart(input) + "</div>\n";
    return html;
}

std::string VerdictBox(const RunFigures& run) {
    const bool damaged = !run.check.problems.empty();
    // The colour is decided from the worst case down: damage or no completed block at all is bad,
    // then a run without flags is ok, and the rest are warnings.
    const char* kind = damaged || run.check.blocksCompleted == 0 ? "bad"
                       : run.flags.empty()                       ? "ok"
                                                                 : "warn";
    std::string html = std::string("<div class=\"verdict ") + kind + "\">";
    if (run.flags.empty() && !damaged) {
        return html +
               "<b>Nothing to flag:</b> all twelve blocks complete, no screen skipped, "
               "no reaction time out of range, no block answered with one key.</div>\n";
    }
    if (damaged) {
        html += "<b>The record is damaged:</b><ul>";
        for (const std::string& p : run.check.problems) {
            html += "<li>" + HtmlEscape(Cp1252ToUtf8(p)) + "</li>";
        }
        html += "</ul>";
    }
    // Separate from the damage above, as a record can have both. The damage comes first because it
    // bears on how far the flags can be relied on.
    if (!run.flags.empty()) {
        html += "<b>Flags:</b><ul>";
        for (const std::string& flag : run.flags) {
            html += "<li>" + HtmlEscape(Cp1252ToUtf8(flag)) + "</li>";
        }
        html += "</ul>";
    }
    return html + "</div>\n";
}

std::string WhoSection(const RunFigures& run) {
    const ResultsRecord& r = run.record.record;
    // Puts the value in as markup, so each value has to arrive escaped. The lab and the age, which
    // are free text in the record, go through RecordHtml for that reason.
    const auto item = [](const char* name, const std::string& value) {
        return std::string("<dt>") + name + "</dt><dd>" + value + "</dd>";
    };
    return "<dl class=\"who\">" + item("lab", RecordHtml(r.labNumber, sizeof r.labNumber)) +
           item("condition", Num(r.condition)) + item("started (local time)", WhenText(r)) +
           item("age", RecordHtml(r.age, sizeof r.age)) +
           item("gender", ChoiceText(r.genderResult.answer, {"Kvinne", "Mann"})) +
           item("handedness", ChoiceText(r.handednessResult.answer,
                                         {"Venstrehendt", "H&oslash;yrehendt", "Begge deler"})) +
           item("blocks completed", Num(run.check.blocksCompleted) + " of 12 (" +
                                        Num(run.check.blocksStarted) + " started)") +
           item("skipped screens", Num(run.check.skippedScreens)) +
           item("record", "at offset " + Num(run.record.offset)) +
           item("problems", run.check.problems.empty() ? "none" : Num(run.check.problems.size())) +
           SessionItems(run) + "</dl>\n";
}

std::string BlockTable(const RunFigures& run) {
    std::string html =
        "<table>\n" +
        HeaderRow({"pos.", "design", "family", "face (ms)", "face frames shown", "trials", "status",
                   "answered", "correct first", "median RT (ms)", "mean RT (ms)", "corrections"});
    for (const BlockFigures& b : run.blocks) {
        // For a block with any other status a count of 0 would look like a result, so its answers
        // and corrections are shown as dashes.
        const bool measured = b.status == "complete" || b.status == "partial";
        // The share is computed only where answered is above zero: 37 correct of 48 shows as "37
        // (77 %)". The medians and means bring their own dash through Fixed.
        html += "<tr>" + Cell(Num(b.position), true) + Cell(DesignText(b)) +
                Cell(b.recognition ? "Recognition" : "Left-right") +
                Cell(Num(b.faceDuration), true) + Cell(Num(b.facesShown), true) +
                Cell(Num(b.trials), true) + Cell(StatusText(b.status)) +
                Cell(measured ? Num(b.answered) : kMissing, true) +
                Cell(b.answered > 0
                         ? Num(b.correct) + " (" + Fixed(100.0 * b.correct / b.answered, 0) + " %)"
                         : kMissing,
                     true) +
                Cell(Fixed(b.medianRt, 1), true) + Cell(Fixed(b.meanRt, 1), true) +
                Cell(measured ? Num(b.corrections) : kMissing, true) + "</tr>\n";
    }
    return html + "</table>\n";
}

// Returns cells only, without the row around them. The caller opens the row, writes the three
// cells that say which blocks these are, and closes it, so single blocks and pools share the
// remaining six columns.
std::string PrimingRow(const std::string& what, const PrimingFigures& p) {
    return Cell(Num(p.withFace.size()), true) + Cell(Fixed(p.medianWithFace, 1), true) +
           Cell(Num(p.withoutFace.size()), true) + Cell(Fixed(p.medianWithoutFace, 1), true) +
           Cell(Fixed(p.effect, 1), true) + Cell(IntervalText(p.effectInterval, 1), true) + what;
}

std::string PrimingTable(const RunFigures& run) {
    // Used twice within one table, so that the pooled rows get their own headings while their
    // columns stay under those of the single blocks.
    const auto header = [](const char* first) {
        return std::string("<tr><th>") + first +
               "</th><th>relation</th><th>face (ms)</th><th>correct with face</th><th>median "
               "with face (ms)</th><th>correct without face</th><th>median without face "
               "(ms)</th><th>effect (ms)</th><th>95 % interval</th></tr>\n";
    };
    std::string html = "<table>\n" + header("design");
    for (const BlockFigures& b : run.blocks) {
        // Recognition blocks have no priming figures to show here and appear in RecognitionTable
        // instead.
        if (b.recognition) {
            continue;
        }
        html += "<tr>" + Cell(Num(b.position) + ": " + DesignText(b)) +
                Cell(RelationText(b.relation)) + Cell(Num(b.faceDuration), true) +
                PrimingRow("", b.priming) + "</tr>\n";
    }
    html += header("pooled");
    for (const PoolFigures& pool : run.pools) {
        html += "<tr>" + Cell(Num(pool.blocks) + " blocks") + Cell(RelationText(pool.relation)) +
                Cell(Num(pool.faceDuration), true) + PrimingRow("", pool.priming) + "</tr>\n";
    }
    return html + "</table>\n";
}

// Returns a whole row, unlike PrimingRow. what is markup, since the last row passes a bold label,
// and so a design name has to come escaped through DesignText.
std::string RecognitionRow(const std::string& what, const RecognitionFigures& g) {
    return "<tr>" + Cell(what) + Cell(Num(g.answered), true) +
           Cell(g.share ? Num(g.correct) + " (" + Fixed(*g.share * 100, 1) + " %)" : kMissing,
                true) +
           Cell(IntervalText(g.shareInterval, 1, 100), true) +
           Cell(g.answered > 0 ? PValue(g.binomialP) : kMissing, true) +
           Cell(Num(g.hits) + " of " + Num(g.positiveTrials), true) +
           Cell(Num(g.falseAlarms) + " of " + Num(g.negativeTrials), true) +
           Cell(Fixed(g.dPrime, 2), true) + "</tr>\n";
}

std::string RecognitionTable(const RunFigures& run) {
    std::string html = "<table>\n" + HeaderRow({"block", "answered", "correct", "95 % interval (%)",
                                                "p (chance 0.5)", "hits: D on positive",
                                                "false alarms: D on negative", "d&#8242;"});
    for (const BlockFigures& b : run.blocks) {
        if (b.recognition) {
            html += RecognitionRow(Num(b.position) + ": " + DesignText(b), b.recognised);
        }
    }
    // The last row shows the run's own recognition figures and is not added up from the rows
    // above. Shares, intervals and d&#8242; could not be summed that way.
    return html + RecognitionRow("<b>all Recognition blocks</b>", run.recognition) + "</table>\n";
}

// index is the run's place in input.runs, which gives both the id that the table of all runs links
// to and the number in the heading.
std::string RunSection(const RunFigures& run, size_t index) {
    std::string html = "<section class=\"run\" id=\"" + RunAnchor(index) + "\">\n<h2>Run " +
                       Num(index + 1) + ": " + RunTitle(run) + "</h2>\n";
    html += WhoSection(run) + VerdictBox(run);
    html += "<h3>Blocks in run order</h3>\n" + BlockChart(run) + BlockTable(run);
    html += "<h3>Left-right blocks: priming by the masked face</h3>\n" + PrimingTable(run);
    html += "<h3>Recognition blocks: was the masked face seen?</h3>\n" + RecognitionTable(run);
    return html + "</section>\n";
}

// Fixed text: the 10000 resamples, the limits of 150 and 3000 ms, the 90 % and the corrections are
// written out as words and not taken from the calculation. Whoever changes one of those rules must
// change this text too.
const char kMethods[] =
    "<h2>How the figures are made</h2>\n<ul class=\"note\">\n"
    "<li>Reaction times are first responses (ms from the prompt to the first \"D\" or "
    "\"K\"); medians and means use correct first responses only. A trial without a response "
    "counts nowhere; a damaged block is left out.</li>\n"
    "<li>Priming effect: median reaction time on trials without a masked face minus the median "
    "on trials with one, so a positive effect means the masked face sped the response. Its 95 % "
    "interval is a percentile bootstrap: each group resampled with replacement 10000 times, "
    "with a fixed seed, so the same data always give the same interval. Pooled rows join the "
    "trials of the blocks of one relation (the masked face the same expression as the prompt, "
    "the opposite one, or neutral) and one face duration.</li>\n"
    "<li>Recognition: share of correct first responses with the Wilson score interval; p is the "
    "exact two-sided binomial test against chance (0.5). d&#8242; counts \"D\" on a positive "
    "face as a hit and \"D\" on a negative face as a false alarm, with the log-linear "
    "correction (0.5 added to each count, 1 to each total).</li>\n"
    "<li>Flags: first reaction times under 150 ms or over 3000 ms, one key for more than 90 % of "
    "a block's first responses, blocks not completed, screens skipped.</li>\n</ul>\n";

}  // namespace

// One pass over the bytes, so the ampersands it writes are not escaped again; calling it twice on
// a text would turn "&lt;" into "&amp;lt;". Both kinds of quotes are replaced, so the result also
// fits inside an attribute. Bytes of multi-byte UTF-8 characters never equal these ASCII
// characters and pass unchanged.
std::string HtmlEscape(std::string_view utf8) {
    std::string escaped;
    escaped.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Joins the page in reading order: verdict on the input, comparison of runs, one section per run,
// details of the input, methods. The content policy forbids loading anything and allows only
// inline styles, so a script, font or linked image added later would be blocked by the browser.
std::string ReportPage(const ReportInput& input) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>maskface results report</title>\n<style>" +
        std::string(kStyle) + "</style>\n</head>\n<body>\n";
    html += "<h1>maskface results</h1>\n<p class=\"note\">" +
            Counted(input.runs.size(), "run", "runs") + " from " +
            Counted(input.files.size(), "file", "files") + ".</p>\n" + InputVerdict(input);
    // Across runs only where there is more than one to compare.
    if (input.runs.size() != 1) {
        // Also reached with no runs at all, where the section says that the input holds no run.
        // Without that case the page would go from the verdict straight to the input.
        html += AcrossRunsSection(input);
    }
    for (size_t i = 0; i < input.runs.size(); ++i) {
        html += RunSection(input.runs[i], i);
    }
    // Comes after the runs, as the verdict at the top tells the reader to look for it at the end.
    html += FilesSection(input);
    return html + kMethods + "</body>\n</html>\n";
}

}  // namespace results_tool
