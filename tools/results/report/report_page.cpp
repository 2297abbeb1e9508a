// The report page: plain HTML with inline CSS and SVG, no script and nothing
// fetched, so that it opens offline in any browser and prints on A4 with a
// page per run. Every text that comes from a record or a file name is escaped.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "export/csv_export.h"
#include "report/report.h"
#include "report/report_session.h"

namespace results_tool {

namespace {

const char kStyle[] = R"(
body { font: 10.5pt/1.35 "Liberation Sans", Arial, Helvetica, sans-serif; color: #111;
       margin: 1.5em auto; max-width: 60em; padding: 0 1em; }
h1 { font-size: 1.6em; margin: 0 0 .2em; }
h2 { font-size: 1.3em; margin: 1.2em 0 .4em; border-bottom: 2px solid #345; }
h3 { font-size: 1.05em; margin: 1em 0 .3em; }
table { border-collapse: collapse; margin: .3em 0 .8em; font-size: .9em; }
th, td { border: 1px solid #bbb; padding: .15em .45em; text-align: left; vertical-align: top; }
td.t { overflow-wrap: anywhere; }
th { background: #e8ecf0; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
dl.who { display: grid; grid-template-columns: max-content auto max-content auto;
         gap: .1em 1em; margin: .4em 0; }
dl.who dt { font-weight: bold; }
dl.who dd { margin: 0; min-width: 0; overflow-wrap: anywhere; }
h2, h3, p, li { overflow-wrap: anywhere; }
.verdict { padding: .4em .7em; margin: .5em 0; border-left: 6px solid; }
.verdict.ok { border-color: #2a7; background: #eef8f2; }
.verdict.warn { border-color: #d80; background: #fdf5e6; }
.verdict.bad { border-color: #c33; background: #fbeeee; }
.verdict ul { margin: .2em 0 0; padding-left: 1.2em; }
.w { display: inline-block; min-width: 4.6em; font-size: .8em; font-weight: bold; text-transform: uppercase;
     padding: 0 .3em; margin-right: .4em; border-radius: 2px; text-align: center; }
.w.grave { background: #b22; color: #fff; }
.w.warning { background: #f0c36a; color: #111; }
.w.note { background: #dde3ea; color: #333; }
tr.out td { background: #f3f3f3; color: #555; }
tr.out td:first-child { border-left: 4px solid #999; }
.study-rules { padding: .4em .7em; border: 1px solid #bbb; background: #f7f9fb; margin: .4em 0; }
.none { color: #777; }
table.across { font-size: .85em; }
table.across td.n { white-space: normal; }
table.study { font-size: .8em; }
table.study td.n { white-space: normal; }
td.why { color: #555; font-size: .9em; min-width: 8em; }
td.lab { overflow-wrap: anywhere; min-width: 4.5em; }
td.path { word-break: break-all; min-width: 10em; }
.note { color: #444; font-size: .9em; }
svg { display: block; max-width: 100%; height: auto; margin: .3em 0; }
svg text { font-family: "Liberation Sans", Arial, Helvetica, sans-serif; }
.charts { display: flex; flex-wrap: wrap; gap: 1em; align-items: flex-start; }
@page { size: A4; margin: 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9pt; }
  section.run, section.input { break-before: page; }
  svg, .verdict, tr { break-inside: avoid; }
  table { break-inside: auto; }
  thead { display: table-header-group; }
  .w { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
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
    return condition >= 1 && condition <= 6 ? colours[condition - 1] : "#777777";
}

std::string Fixed(double value, int decimals) {
    return Decimal(value, decimals);
}

std::string Fixed(const std::optional<double>& value, int decimals) {
    return Decimal(value, decimals, kMissing);
}

std::string Num(uint64_t value) {
    return std::to_string(value);
}

std::string Counted(size_t n, const char* one, const char* many) {
    return Num(n) + " " + (n == 1 ? one : many);
}

std::string PValue(double p) {
    if (p < 0.0001) {
        return "&lt; 0.0001";
    }
    return Fixed(p, 4);
}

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
    for (unsigned char c : RecordText(field, size)) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned{c});
            visible += escaped;
        } else {
            visible += static_cast<char>(c);
        }
    }
    return HtmlEscape(Cp1252ToUtf8(visible));
}

std::string FileHtml(const std::string& path) {
    return HtmlEscape(PathToUtf8(path));
}

std::string Cell(const std::string& html, bool numeric = false) {
    return numeric ? "<td class=\"n\">" + html + "</td>" : "<td>" + html + "</td>";
}

// A cell of text a person typed (or a file name): it may run long without a
// space, so it wraps anywhere rather than widen the table.
std::string TextCell(const std::string& html) {
    return "<td class=\"t\">" + html + "</td>";
}

// A table's header, which a printed table repeats on each page.
std::string HeaderRow(std::initializer_list<const char*> names) {
    std::string row = "<thead><tr>";
    for (const char* name : names) {
        row += std::string("<th>") + name + "</th>";
    }
    return row + "</tr></thead>\n";
}

const char* WeightName(FlagWeight weight) {
    switch (weight) {
        case FlagWeight::grave:
            return "grave";
        case FlagWeight::warning:
            return "warning";
        case FlagWeight::note:
            break;
    }
    return "note";
}

// A flag as a list item, its weight in words and in colour, so that it reads
// in grey print too.
std::string FlagItem(const Flag& flag) {
    const char* weight = WeightName(flag.weight);
    return std::string("<li><span class=\"w ") + weight + "\">" + weight + "</span>" +
           HtmlEscape(Cp1252ToUtf8(flag.text)) + "</li>";
}

// "2 grave, 1 warning": how many flags of each weight.
std::string FlagCounts(const std::vector<Flag>& flags, size_t problems) {
    size_t counts[3] = {problems, 0, 0};
    for (const Flag& flag : flags) {
        ++counts[static_cast<int>(flag.weight)];
    }
    std::string text;
    for (int w = 0; w < 3; ++w) {
        if (counts[w] > 0) {
            text += (text.empty() ? "" : ", ") + Num(counts[w]) + " " +
                    WeightName(static_cast<FlagWeight>(w));
        }
    }
    return text.empty() ? "none" : text;
}

// A choice screen's answer with the option's text, as the participant saw it.
std::string ChoiceText(uint32_t answer, std::initializer_list<const char*> options) {
    if (answer == 0) {
        return "not answered";
    }
    if (answer == ANSWER_SKIPPED) {
        return "skipped";
    }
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

std::string RunAnchor(size_t index) {
    return "run-" + Num(index + 1);
}

std::string WhenText(const ResultsRecord& r) {
    std::string when = IsoLocalTime(r.localTime).substr(0, 19);
    when[10] = ' ';
    return when;
}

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
    const double raw = range / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10 * power;
}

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
    double y(double value) const { return bottom - (value - low) / (high - low) * (bottom - top); }
};

std::string AxisGrid(const Axis& axis, double left, double right, double step,
                     const std::string& suffix) {
    std::string svg;
    for (double v = std::ceil(axis.low / step) * step; v <= axis.high + step / 1000; v += step) {
        const double y = axis.y(v);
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
    const double band = width / kBlockPositions;
    for (size_t i = 0; i < run.blocks.size(); ++i) {
        const BlockFigures& block = run.blocks[i];
        const double x = left + band * static_cast<double>(i);
        const std::optional<double> v = value(block);
        if (!v) {
            svg += SvgText(x + band / 2, axis.bottom - 4, kMissing, "middle", 12);
            continue;
        }
        const double y = axis.y(std::clamp(*v, axis.low, axis.high));
        // A block not completed is drawn as an outline: its figure rests on
        // part of its trials.
        const bool partial = block.status != "complete";
        const char* colour = block.recognition ? "#E69F00" : "#0072B2";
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

// The blocks of a run in order: the share of correct first responses above,
// the median first reaction time of correct trials below.
std::string BlockChart(const RunFigures& run) {
    const double left = 58;
    const double width = 620;
    const double right = left + width;
    double slowest = 0;
    for (const BlockFigures& block : run.blocks) {
        slowest = std::max(slowest, block.medianRt.value_or(0));
    }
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
        if (b.answered == 0) {
            return std::nullopt;
        }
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
    if (ci) {
        svg += SvgLine(x, axis.y(ci->low), x, axis.y(ci->high), ConditionColour(condition), 1.2);
    }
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

double ConditionOffset(uint32_t condition, double band) {
    return band * (0.15 + 0.7 * (std::clamp(condition, 1u, 6u) - 1) / 5.0);
}

// The priming effect per run by relation and face duration.
std::string EffectChart(const ReportInput& input) {
    std::map<PoolKey, int> keys;
    double low = -50;
    double high = 50;
    for (const RunFigures& run : input.runs) {
        for (const PoolFigures& pool : run.pools) {
            keys[{pool.relation, pool.faceDuration}] = 0;
            const PrimingFigures& p = pool.priming;
            if (p.effect) {
                low = std::min({low, *p.effect, p.effectInterval->low});
                high = std::max({high, *p.effect, p.effectInterval->high});
            }
        }
    }
    const double step = NiceStep(high - low, 5);
    const Axis axis{std::floor(low / step) * step, std::ceil(high / step) * step, 30, 250};
    const double left = 56;
    const double band = 100;
    const double width = band * std::max<size_t>(keys.size(), 4);
    std::string svg = "<svg viewBox=\"0 0 " + Fixed(left + width + 10, 0) + " 300\" width=\"" +
                      Fixed(left + width + 10, 0) +
                      "\" height=\"300\" role=\"img\" aria-label=\"Priming effect per run\">";
    svg += SvgText(left, 16, "Priming effect (ms, without face &#8722; with face), 95 % interval",
                   "start", 11);
    svg += AxisGrid(axis, left, left + width, step, "");
    int index = 0;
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
        const uint32_t c = std::clamp(run.record.record.condition, 1u, 6u);
        const int k = perCondition[c]++;
        const double x = left + band * (c - 1) + band * (0.3 + 0.1 * (k % 5));
        svg += RunPoint(x, axis, *run.recognition.dPrime, std::nullopt, c,
                        FileHtml(run.file) + ", run " + Num(run.record.run) + ": d' " +
                            Fixed(*run.recognition.dPrime, 2),
                        IncompleteRun(run));
    }
    svg += SvgText(left + width, axis.y(0) - 3, "chance", "end", 9);
    return svg + "</svg>\n";
}

// --- sections -----------------------------------------------------------------

// A line at the top of the page that tells whether the input read whole.
std::string InputVerdict(const ReportInput& input) {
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
        found += (found.empty() ? "" : ", ") +
                 Counted(input.damaged.size(), "damaged record", "damaged records");
    }
    return "<div class=\"verdict bad\"><b>Damaged input:</b> " + found +
           "; see <a href=\"#input\">Input</a> at the end." + copies + "</div>\n";
}

std::string FilesSection(const ReportInput& input) {
    std::string html = "<section class=\"input\" id=\"input\">\n<h2>Input</h2>\n<table>\n" +
                       HeaderRow({"file", "bytes", "whole records", "runs", "reading"});
    for (const ReportFile& file : input.files) {
        html += "<tr>" + TextCell(FileHtml(file.report.path)) + Cell(Num(file.report.size), true) +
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
        html += "<tr>" + TextCell(FileHtml(d.file)) +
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
        if (pool.faceDuration != faceDuration) {
            continue;
        }
        const PrimingFigures& p = pool.priming;
        return Cell(std::string(RelationName(pool.relation)) + ": " +
                        (p.effect ? Fixed(p.effect, 1) + "<br>" + IntervalText(p.effectInterval, 1)
                                  : kMissing),
                    true);
    }
    return Cell("");
}

// Whether a run enters the figures across participants, or why not.
std::string StudyCell(const StudyEntry& entry) {
    if (entry.enters) {
        return Cell("in");
    }
    std::string reasons;
    for (const Flag& reason : entry.leftOutBecause) {
        reasons += (reasons.empty() ? "" : "; ") + HtmlEscape(reason.text);
    }
    return Cell("<b>left out:</b> " + reasons);
}

// Where a run's own section is: this page, or a file of runs beside it.
std::string RunsLink(const ReportInput& input, size_t run) {
    return input.runsPages.empty()
               ? ""
               : HtmlEscape(UrlPathSegment(input.runsPages[run / kRunsPerFile]));
}

std::string AcrossRunsSection(const ReportInput& input) {
    std::string html = "<h2>All runs</h2>\n";
    if (!input.runsPages.empty()) {
        std::string files;
        for (size_t part = 0; part < input.runsPages.size(); ++part) {
            files += (files.empty() ? "" : ", ") + std::string("<a href=\"") +
                     RunsLink(input, part * kRunsPerFile) + "\">" +
                     HtmlEscape(PathToUtf8(input.runsPages[part])) + "</a>";
        }
        html += "<p class=\"note\">With more than " + Num(kRunsOnOnePage) +
                " runs, each run's own section (its blocks, flags and tables) is in a file "
                "beside this page, " +
                Num(kRunsPerFile) +
                " runs to a file, so that every page stays quick to open; the links below lead "
                "there: " +
                files + ".</p>\n";
    }
    if (input.runs.empty()) {
        return html + "<p class=\"verdict bad\">The input holds no run.</p>\n";
    }
    std::vector<uint32_t> durations;
    for (const RunFigures& run : input.runs) {
        for (const PoolFigures& pool : run.pools) {
            if (std::find(durations.begin(), durations.end(), pool.faceDuration) ==
                durations.end()) {
                durations.push_back(pool.faceDuration);
            }
        }
    }
    std::sort(durations.rbegin(), durations.rend());
    html +=
        "<table class=\"across\">\n<thead><tr><th>run</th><th>lab</th><th>cond.</th>"
        "<th>started</th><th>blocks completed</th>";
    for (uint32_t duration : durations) {
        html += "<th>priming effect, " + Num(duration) + " ms faces (ms) [95 %]</th>";
    }
    html +=
        "<th>recognition correct [95 %]</th><th>p</th><th>d&#8242;</th><th>across "
        "participants</th><th>flags</th></tr></thead>\n";
    for (size_t i = 0; i < input.runs.size(); ++i) {
        const RunFigures& run = input.runs[i];
        const ResultsRecord& r = run.record.record;
        const StudyEntry& entry = input.study.entries[i];
        html += std::string(entry.enters ? "<tr>" : "<tr class=\"out\">") +
                "<td class=\"path\"><a href=\"" + RunsLink(input, i) + "#" + RunAnchor(i) +
                "\">Run " + Num(i + 1) + "</a>: " + RunTitle(run) + "</td>" + "<td class=\"lab\">" +
                RecordHtml(r.labNumber, sizeof r.labNumber) + "</td>" +
                Cell(Num(r.condition), true) + Cell(WhenText(r)) +
                Cell(Num(run.check.blocksCompleted) + " of 12", true);
        for (uint32_t duration : durations) {
            html += EffectCell(run, duration);
        }
        const RecognitionFigures& g = run.recognition;
        html += Cell(g.share ? Fixed(*g.share * 100, 1) + " %<br>" +
                                   IntervalText(g.shareInterval, 1, 100)
                             : kMissing,
                     true) +
                Cell(g.answered > 0 ? PValue(g.binomialP) : kMissing, true) +
                Cell(Fixed(g.dPrime, 2), true) + StudyCell(entry) +
                Cell(FlagCounts(run.flags, run.check.problems.size())) + "</tr>\n";
    }
    html +=
        "</table>\n<div class=\"charts\">\n" + EffectChart(input) + DPrimeChart(input) + "</div>\n";
    return html;
}

std::string VerdictBox(const RunFigures& run, const StudyEntry& entry) {
    const bool damaged = !run.check.problems.empty();
    bool grave = damaged;
    for (const Flag& flag : run.flags) {
        grave = grave || flag.weight == FlagWeight::grave;
    }
    const char* kind = grave ? "bad" : run.flags.empty() ? "ok" : "warn";
    std::string html = std::string("<div class=\"verdict ") + kind + "\">";
    if (!entry.enters) {
        html += "<b>Left out of the figures across participants:</b><ul>";
        for (const Flag& reason : entry.leftOutBecause) {
            html += FlagItem(reason);
        }
        html += "</ul>";
    }
    if (run.flags.empty() && !damaged) {
        return html +
               "<b>Nothing to flag:</b> all twelve blocks complete, no screen skipped, "
               "no reaction time out of range, no block answered with one key.</div>\n";
    }
    if (damaged) {
        html += "<b>The record is damaged:</b><ul>";
        for (const std::string& p : run.check.problems) {
            html += FlagItem({FlagWeight::grave, p});
        }
        html += "</ul>";
    }
    if (!run.flags.empty()) {
        html += "<b>Flags:</b><ul>";
        for (const Flag& flag : run.flags) {
            html += FlagItem(flag);
        }
        html += "</ul>";
    }
    return html + "</div>\n";
}

std::string WhoSection(const RunFigures& run) {
    const ResultsRecord& r = run.record.record;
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
    std::string html = "<table>\n" + HeaderRow({"pos.", "design", "family", "face (ms)",
                                                "face frames shown", "trials", "status", "answered",
                                                "correct first", "correct left out by RT",
                                                "median RT (ms)", "mean RT (ms)", "corrections"});
    for (const BlockFigures& b : run.blocks) {
        const bool measured = b.status == "complete" || b.status == "partial";
        html += "<tr>" + Cell(Num(b.position), true) + Cell(DesignText(b)) +
                Cell(b.recognition ? "Recognition" : "Left-right") +
                Cell(Num(b.faceDuration), true) + Cell(Num(b.facesShown), true) +
                Cell(Num(b.trials), true) + Cell(StatusText(b.status)) +
                Cell(measured ? Num(b.answered) : kMissing, true) +
                Cell(b.answered > 0
                         ? Num(b.correct) + " (" + Fixed(100.0 * b.correct / b.answered, 0) + " %)"
                         : kMissing,
                     true) +
                Cell(measured ? Num(b.correctOutsideBounds) : kMissing, true) +
                Cell(Fixed(b.medianRt, 1), true) + Cell(Fixed(b.meanRt, 1), true) +
                Cell(measured ? Num(b.corrections) : kMissing, true) + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string PrimingRow(const std::string& what, const PrimingFigures& p) {
    return Cell(Num(p.withFace.size()), true) + Cell(Fixed(p.medianWithFace, 1), true) +
           Cell(Num(p.withoutFace.size()), true) + Cell(Fixed(p.medianWithoutFace, 1), true) +
           Cell(Fixed(p.effect, 1), true) + Cell(IntervalText(p.effectInterval, 1), true) + what;
}

std::string PrimingTable(const RunFigures& run) {
    const auto header = [](const char* first) {
        return std::string("<tr><th>") + first +
               "</th><th>relation</th><th>face (ms)</th><th>correct with face</th><th>median "
               "with face (ms)</th><th>correct without face</th><th>median without face "
               "(ms)</th><th>effect (ms)</th><th>95 % interval</th></tr>\n";
    };
    std::string html = "<table>\n<thead>" + header("design") + "</thead>\n";
    for (const BlockFigures& b : run.blocks) {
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
    return html + RecognitionRow("<b>all Recognition blocks</b>", run.recognition) + "</table>\n";
}

std::string RunSection(const RunFigures& run, const StudyEntry& entry, size_t index) {
    std::string html = "<section class=\"run\" id=\"" + RunAnchor(index) + "\">\n<h2>Run " +
                       Num(index + 1) + ": " + RunTitle(run) + "</h2>\n";
    html += WhoSection(run) + VerdictBox(run, entry);
    html += "<h3>Blocks in run order</h3>\n" + BlockChart(run) + BlockTable(run);
    html += "<h3>Left-right blocks: priming by the masked face</h3>\n" + PrimingTable(run);
    html += "<h3>Recognition blocks: was the masked face seen?</h3>\n" + RecognitionTable(run);
    return html + "</section>\n";
}

// --- across participants ---------------------------------------------------------

std::string GroupName(const StudyGroup& group) {
    return PoolName({group.relation, group.faceDuration});
}

std::string ConditionList(const std::vector<uint32_t>& conditions) {
    std::string text;
    for (uint32_t c : conditions) {
        text += (text.empty() ? "" : ", ") + Num(c);
    }
    return text;
}

// --- the study's figures, from the rows the study table holds ------------------

// A figure of a study row, or a dash where the row gives none.
std::string RowFigure(const std::optional<double>& value, int decimals, double scale = 1) {
    return value ? Fixed(*value * scale, decimals) : kMissing;
}

std::string RowInterval(const std::optional<double>& low, const std::optional<double>& high,
                        int decimals) {
    if (!low || !high) {
        return kMissing;
    }
    return "[" + Fixed(*low, decimals) + ", " + Fixed(*high, decimals) + "]";
}

std::string DfText(double df) {
    return Fixed(df, df == std::floor(df) ? 0 : 1);
}

std::string RowStatistic(const StudyRow& row) {
    if (!row.statistic || !row.df) {
        return kMissing;
    }
    const std::string name = row.statisticName == "Welch t" ? "t" : row.statisticName;
    std::string df = DfText(*row.df);
    if (row.df2) {
        df += ", " + DfText(*row.df2);
    }
    return name + "(" + df + ") = " + Fixed(*row.statistic, 2);
}

std::string RowP(const std::optional<double>& p) {
    return p ? PValue(*p) : kMissing;
}

// The row's reasons for its dashes, in words.
std::string ReasonCell(const StudyRow& row) {
    return "<td class=\"why\">" + HtmlEscape(row.notComputed) + "</td>";
}

std::string RowStart(const StudyRow& row) {
    return "<tr data-figure=\"" + HtmlEscape(StudyRowKey(row)) + "\">";
}

std::string BlocksCell(const StudyRow& row) {
    return Cell(HtmlEscape(row.blocks));
}

std::vector<const StudyRow*> RowsOf(const ReportInput& input, const std::string& measure) {
    std::vector<const StudyRow*> rows;
    for (const StudyRow& row : input.studyRows) {
        if (row.measure == measure) {
            rows.push_back(&row);
        }
    }
    return rows;
}

// What was left out, by reason, in words, with the share of the runs read.
std::string LeftOutText(const ReportInput& input) {
    std::string text;
    for (const StudyRow* row : RowsOf(input, "runs_left_out")) {
        text += (text.empty() ? "" : "; ") + HtmlEscape(Cp1252ToUtf8(row->label)) + ": " +
                Num(static_cast<uint64_t>(*row->count)) + " (" + RowFigure(row->estimate, 1) +
                " %)";
    }
    return text;
}

std::string TrialExclusionText(const ReportInput& input) {
    std::string text;
    for (const char* measure :
         {"trials_too_fast", "trials_too_slow", "trials_correct_left_out", "trials_wrong"}) {
        for (const StudyRow* row : RowsOf(input, measure)) {
            const std::string label = row->label.substr(0, row->label.find(" (of the first"));
            text += (text.empty() ? "" : "; ") + HtmlEscape(label) + ": " +
                    Num(static_cast<uint64_t>(*row->count)) + " (" + RowFigure(row->estimate, 1) +
                    " %)";
        }
    }
    return text;
}

std::string StudyRules(const ReportInput& input) {
    const StudyFigures& study = input.study;
    const ExclusionRules& rules = study.rules;
    const size_t out = study.entries.size() - study.entered;
    std::string html =
        "<div class=\"study-rules\"><b>Runs in these figures: " + Num(study.entered) + " of " +
        Num(study.entries.size()) + " (" +
        Fixed(study.entries.empty() ? 0.0
                                    : 100.0 * static_cast<double>(study.entered) /
                                          static_cast<double>(study.entries.size()),
              1) +
        " %).</b> ";
    html += out == 0
                ? std::string("None left out.")
                : "Left out (a run may have more than one reason): " + LeftOutText(input) + ".";
    html += "<br>Of the " + Num(study.trials.answered) +
            " first responses of the runs analysed in the Left-right blocks the priming figures "
            "use" +
            (rules.leavePracticeOut ? std::string(" (practice blocks left out)") : "") + ": " +
            TrialExclusionText(input) + ".";
    html +=
        "<br>Rules: first reaction times outside " + Num(rules.fastestRt) + " to " +
        Num(rules.slowestRt) + " ms leave every median and mean; a run enters with at least " +
        Fixed(rules.minimumAccuracy * 100, 0) +
        " % of its Left-right first responses correct (over all its Left-right blocks)" +
        (rules.keepIncompleteRuns
             ? std::string(
                   "; interrupted and incomplete runs are kept (--keep-incomplete), drawn hollow")
             : std::string("; interrupted and incomplete runs are left out")) +
        (rules.framesExactOnly
             ? std::string("; trials with a face or mask frame off its nominal refreshes (frame "
                           "log) are left out (--frames-exact)")
             : std::string()) +
        "; records with problems are left out, and a copy of a run set aside by the copy rule "
        "never counts.</div>\n";
    return html;
}

std::string PrimingStudyTable(const ReportInput& input) {
    std::string html = "<table class=\"study\">\n" +
                       HeaderRow({"masked face (conditions)", "blocks", "n", "mean effect (ms)",
                                  "95 % t interval", "95 % bootstrap", "t test against 0", "p",
                                  "p Holm", "d<sub>z</sub>", "not computed"});
    for (const StudyRow* row : RowsOf(input, "priming")) {
        html += RowStart(*row) +
                Cell(HtmlEscape(row->label) +
                     (row->conditions.empty() ? "" : " (" + row->conditions + ")")) +
                BlocksCell(*row) + Cell(RowFigure(row->n, 0), true) +
                Cell(RowFigure(row->estimate, 1), true) +
                Cell(RowInterval(row->ciLow, row->ciHigh, 1), true) +
                Cell(RowInterval(row->bootLow, row->bootHigh, 1), true) +
                Cell(RowStatistic(*row), true) + Cell(RowP(row->p), true) +
                Cell(RowP(row->pAdjusted), true) + Cell(RowFigure(row->effectSize, 2), true) +
                ReasonCell(*row) + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string RelationTables(const ReportInput& input) {
    std::string html =
        "<p class=\"note\">Each participant sees one relation per face duration (the condition "
        "decides it), so relation is compared between participants: first Welch's one-way "
        "analysis of variance of the relations' effects at each face duration and face-frame "
        "level (variances not assumed equal; &#951;&#178; from the ordinary sums of squares), "
        "Holm-adjusted over these omnibus tests; then every pair of relations by Welch's t "
        "test, Holm-adjusted over the pairs of the same duration and level, with Cohen's d "
        "over the pooled standard deviation.</p>\n<table class=\"study\">\n" +
        HeaderRow({"omnibus test of relation", "blocks", "n", "Welch's F", "p", "p Holm",
                   "&#951;&#178;", "not computed"});
    for (const StudyRow* row : RowsOf(input, "relation_omnibus")) {
        html += RowStart(*row) + Cell(HtmlEscape(row->label)) + BlocksCell(*row) +
                Cell(RowFigure(row->n, 0), true) + Cell(RowStatistic(*row), true) +
                Cell(RowP(row->p), true) + Cell(RowP(row->pAdjusted), true) +
                Cell(RowFigure(row->effectSize, 3), true) + ReasonCell(*row) + "</tr>\n";
    }
    html += "</table>\n<table class=\"study\">\n" +
            HeaderRow({"pair of relations", "conditions", "n", "difference (ms)", "95 % interval",
                       "Welch's t", "p", "p Holm", "d", "not computed"});
    for (const StudyRow* row : RowsOf(input, "relation_pair")) {
        html += RowStart(*row) + Cell(HtmlEscape(row->label)) + Cell(row->conditions) +
                Cell(RowFigure(row->n, 0), true) + Cell(RowFigure(row->estimate, 1), true) +
                Cell(RowInterval(row->ciLow, row->ciHigh, 1), true) +
                Cell(RowStatistic(*row), true) + Cell(RowP(row->p), true) +
                Cell(RowP(row->pAdjusted), true) + Cell(RowFigure(row->effectSize, 2), true) +
                ReasonCell(*row) + "</tr>\n";
    }
    return html + "</table>\n";
}

// A count of participants with its share: "3 of 40 (7.5 %)".
std::string CountOf(const StudyRow& row) {
    if (!row.count || !row.n) {
        return kMissing;
    }
    return Num(static_cast<uint64_t>(*row.count)) + " of " + Num(static_cast<uint64_t>(*row.n)) +
           (row.estimate ? " (" + Fixed(*row.estimate, 1) + " %)" : std::string());
}

std::string AwarenessTable(const ReportInput& input) {
    std::string html =
        "<p class=\"note\">Each face duration apart, and each face-frame level where the design "
        "varies it, never pooled over durations. d&#8242; counts \"D\" on a positive face as a "
        "hit and \"D\" on a negative face as a false alarm; perfect hit and false-alarm rates "
        "get the log-linear correction (Hautus, 1995: 0.5 added to each count, 1 to each total), "
        "so a participant at ceiling has a finite d&#8242; set by the block's trial count. A "
        "participant is above chance on their own with more than half correct and an exact "
        "two-sided binomial p below 0.05; beside it, the share guessing alone would place "
        "there by the exact binomial law of each participant's trials, and the exact one-sided "
        "test of the count against it. Holm's adjustment runs over the rows of this "
        "table.</p>\n<table class=\"study\">\n" +
        HeaderRow({"recognition", "blocks", "n", "mean d&#8242;", "95 % t interval",
                   "95 % bootstrap", "t test against 0", "p", "p Holm", "d<sub>z</sub>",
                   "not computed"});
    const std::vector<const StudyRow*> ceiling = RowsOf(input, "awareness_ceiling");
    const std::vector<const StudyRow*> above = RowsOf(input, "awareness_above_chance");
    const std::vector<const StudyRow*> rows = RowsOf(input, "awareness");
    for (const StudyRow* row : rows) {
        html += RowStart(*row) + Cell(HtmlEscape(row->label)) + BlocksCell(*row) +
                Cell(RowFigure(row->n, 0), true) + Cell(RowFigure(row->estimate, 2), true) +
                Cell(RowInterval(row->ciLow, row->ciHigh, 2), true) +
                Cell(RowInterval(row->bootLow, row->bootHigh, 2), true) +
                Cell(RowStatistic(*row), true) + Cell(RowP(row->p), true) +
                Cell(RowP(row->pAdjusted), true) + Cell(RowFigure(row->effectSize, 2), true) +
                ReasonCell(*row) + "</tr>\n";
    }
    html += "</table>\n<table class=\"study\">\n" +
            HeaderRow({"recognition", "at ceiling", "above chance", "by guessing",
                       "p (count against guessing)", "p Holm", "not computed"});
    for (size_t i = 0; i < rows.size() && i < ceiling.size() && i < above.size(); ++i) {
        const StudyRow& c = *ceiling[i];
        const StudyRow& a = *above[i];
        html += RowStart(a) + Cell(HtmlEscape(rows[i]->label)) + Cell(CountOf(c), true) +
                Cell(CountOf(a), true) +
                Cell(a.chanceRate ? Fixed(*a.chanceRate, 1) + " %" : kMissing, true) +
                Cell(RowP(a.p), true) + Cell(RowP(a.pAdjusted), true) + ReasonCell(a) + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string CellTable(const ReportInput& input) {
    const std::vector<const StudyRow*> rts = RowsOf(input, "cell_rt");
    const std::vector<const StudyRow*> errors = RowsOf(input, "cell_error_rate");
    if (rts.empty()) {
        return "";
    }
    std::string html =
        "<h3>Cell means</h3>\n<p class=\"note\">Per condition, face duration, face-frame level "
        "and trials with or without the masked face: the mean over participants of each "
        "participant's median correct first reaction time, and of each participant's share of "
        "wrong first responses.</p>\n<table class=\"study\">\n" +
        HeaderRow({"cond.", "relation", "face (ms)", "face frames", "masked face", "blocks", "n",
                   "mean of medians (ms)", "mean error rate (%)", "not computed"});
    for (size_t i = 0; i < rts.size(); ++i) {
        const StudyRow& rt = *rts[i];
        const StudyRow& e = *errors[i];
        StudyRow shown = rt;
        if (!e.notComputed.empty()) {
            shown.notComputed += (shown.notComputed.empty() ? "" : "; ") + e.notComputed;
        }
        html += RowStart(rt) + Cell(rt.condition, true) + Cell(rt.relation) +
                Cell(rt.faceMs, true) + Cell(rt.faceFrames, true) + Cell(rt.face) + BlocksCell(rt) +
                Cell(RowFigure(rt.n, 0), true) + Cell(RowFigure(rt.estimate, 1), true) +
                Cell(RowFigure(e.estimate, 1), true) + ReasonCell(shown) + "</tr>\n";
    }
    return html + "</table>\n";
}

// The arrowhead at the edge x of a forest plot where a run's interval goes on
// beyond the scale to `end`: pointing left for a negative size, right for a
// positive one.
std::string CutMark(double x, double y, double size, const char* colour, double end) {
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
    const double row = std::clamp(220.0 / std::max<size_t>(n, 1), 1.2, 9.0);
    const double bottom = top + row * static_cast<double>(n);
    const double height = bottom + 88;
    const auto x = [&](double v) {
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
    std::vector<size_t> order(n);
    for (size_t k = 0; k < n; ++k) {
        order[k] = k;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return group.effects[a] < group.effects[b]; });
    for (size_t k = 0; k < n; ++k) {
        const RunFigures& run = runs[group.runs[order[k]]];
        const double y = top + row * (static_cast<double>(k) + 0.5);
        const uint32_t condition = run.record.record.condition;
        for (const PoolFigures& pool : run.pools) {
            if (pool.relation != group.relation || pool.faceDuration != group.faceDuration ||
                pool.facesShown != group.facesShown || !pool.priming.effectInterval) {
                continue;
            }
            const Interval& interval = *pool.priming.effectInterval;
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
        const double r = std::clamp(row * 0.45, 0.9, 3.2);
        svg += "<circle cx=\"" + Fixed(x(group.effects[order[k]]), 1) + "\" cy=\"" + Fixed(y, 1) +
               "\" r=\"" + Fixed(r, 1) + "\" fill=\"" + (incomplete ? "#fff" : "#222") +
               "\" stroke=\"#222\" stroke-width=\"" + (incomplete ? "0.8" : "0") + "\"><title>" +
               RunTitle(run) + ": " + Fixed(group.effects[order[k]], 1) + " ms" +
               (incomplete ? " (incomplete run)" : "") + "</title></circle>";
    }
    if (group.test && group.test->interval) {
        const double y = bottom + 16;
        const double mean = group.test->estimate;
        svg += "<polygon points=\"" + Fixed(x(group.test->interval->low), 1) + "," + Fixed(y, 1) +
               " " + Fixed(x(mean), 1) + "," + Fixed(y - 7, 1) + " " +
               Fixed(x(group.test->interval->high), 1) + "," + Fixed(y, 1) + " " +
               Fixed(x(mean), 1) + "," + Fixed(y + 7, 1) +
               "\" fill=\"#0072B2\" stroke=\"#003e66\"/>";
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
    const double margin = (high - low) * 0.08;
    std::string html = "<div class=\"charts\">\n";
    for (const StudyGroup& group : study.groups) {
        // One forest per relation and duration: the runs' pooled effects.
        bool pooled = true;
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

// Which blocks the priming figures come from, and what --no-practice leaves.
std::string PrimingNote(const ReportInput& input) {
    std::string note =
        "<p class=\"note\">Each participant's effect is the run's pooled priming effect (median "
        "without minus median with the masked face) over the blocks named, for the relation, "
        "face duration and face-frame level; conditions that run the same design are pooled. "
        "Blocks 1 and 5 are practice blocks: their introduction tells the participant so "
        "(\"&#248;velsesblokk\"); in every condition they are the only Left-right blocks with 80 "
        "ms faces. ";
    if (input.study.rules.leavePracticeOut) {
        std::string lost;
        for (const StudyGroup& group : input.study.groups) {
            if (!group.notEstimable.empty() && group.effects.empty()) {
                lost += (lost.empty() ? "" : ", ") + GroupName(group);
            }
        }
        note += "<b>--no-practice</b> leaves them out" +
                (lost.empty() ? std::string(". ")
                              : "; not estimable without them: " + lost +
                                    ", and their omnibus test and comparison. ");
    } else {
        note +=
            "<code>--no-practice</code> leaves them out, and with them every figure of the "
            "faces only they show. ";
    }
    return note +
           "The t interval and test are over participants, Holm-adjusted over the relations of "
           "one face duration and level; the bootstrap resamples participants and is given for "
           "10 participants or more.</p>\n";
}

std::string StudySection(const ReportInput& input) {
    const StudyFigures& study = input.study;
    std::string html = "<section class=\"study\" id=\"study\">\n<h2>Across participants</h2>\n" +
                       StudyRules(input);
    html += "<h3>Priming by the masked face</h3>\n" + PrimingNote(input) + PrimingStudyTable(input);
    html += "<h3>Relation within each face duration</h3>\n" + RelationTables(input);
    html += "<h3>Awareness: were the masked faces seen?</h3>\n" + AwarenessTable(input);
    html += CellTable(input);
    html +=
        "<h3>Priming effect per run</h3>\n<p class=\"note\">One row per run: its effect "
        "(a dot, hollow for an incomplete run) and its 95 % bootstrap interval (a line in the "
        "colour of the run's condition, ending in an arrowhead where it goes on beyond the "
        "common scale); below, the group's mean with its 95 % t interval.</p>\n" +
        ForestPlots(study, input.runs);
    return html + "</section>\n";
}

const char kMethods[] =
    "<h2>How the figures are made</h2>\n<ul class=\"note\">\n"
    "<li>Reaction times are first responses (ms from the prompt to the first \"D\" or "
    "\"K\"); medians and means use correct first responses within the reaction-time bounds "
    "only. A trial without a response counts nowhere; a damaged block is left out.</li>\n"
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
    "<li>Flags, by weight: <i>grave</i> for damage, an interrupted run, a copy and a run with no "
    "block completed; <i>warning</i> for low Left-right accuracy, blocks not completed or not "
    "reached, one key for more than 90 % of a block's first responses, screens skipped; "
    "<i>note</i> for first reaction times out of the bounds.</li>\n"
    "<li>Across participants: the mean of the runs' own effects with its 95 % t interval, a 95 % "
    "percentile bootstrap over participants (10000 resamples, fixed seed), the one-sample t test "
    "against 0 and d<sub>z</sub> = mean / standard deviation. Distributions from Boost.Math.</li>\n"
    "<li>Trial-level linear mixed models of the same data, with the same exclusions: "
    "<code>Rscript analysis/mixed_models.R trials.csv models.csv</code> on the export (the "
    "script is in the release; see the README).</li>\n"
    "</ul>\n";

}  // namespace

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

namespace {

std::string PageHead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           title + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
}

std::string RunSections(const ReportInput& input, size_t first, size_t end) {
    std::string html;
    for (size_t i = first; i < end && i < input.runs.size(); ++i) {
        // A page of one run has no figures across participants to leave it out of.
        const StudyEntry single{true, {}};
        html +=
            RunSection(input.runs[i], input.runs.size() >= 2 ? input.study.entries[i] : single, i);
    }
    return html;
}

}  // namespace

std::string RunsPageName(const std::string& pagePath, size_t part) {
    std::string base = pagePath;
    for (const char* suffix : {".html", ".htm", ".HTML", ".HTM"}) {
        const std::string end = suffix;
        if (base.size() > end.size() &&
            base.compare(base.size() - end.size(), end.size(), end) == 0) {
            base.erase(base.size() - end.size());
            break;
        }
    }
    return base + "-runs-" + std::to_string(part + 1) + ".html";
}

std::string UrlPathSegment(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url;
    for (unsigned char c : name) {
        if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string ReportPage(const ReportInput& input) {
    std::string html = PageHead("maskface results report");
    html += "<h1>maskface results</h1>\n<p class=\"note\">" +
            Counted(input.runs.size(), "run", "runs") + " from " +
            Counted(input.files.size(), "file", "files") + ".</p>\n" + InputVerdict(input);
    // Across participants and runs only where there is more than one.
    if (input.runs.size() >= 2) {
        html += StudySection(input);
    }
    if (input.runs.size() != 1) {
        html += AcrossRunsSection(input);
    }
    if (input.runsPages.empty()) {
        html += RunSections(input, 0, input.runs.size());
    }
    html += FilesSection(input);
    return html + kMethods + "</body>\n</html>\n";
}

std::string RunsPage(const ReportInput& input, size_t part) {
    const size_t first = part * kRunsPerFile;
    const size_t end = std::min(first + kRunsPerFile, input.runs.size());
    std::string html =
        PageHead("maskface results report: runs " + Num(first + 1) + " to " + Num(end));
    html += "<h1>maskface results: runs " + Num(first + 1) + " to " + Num(end) + " of " +
            Num(input.runs.size()) +
            "</h1>\n<p class=\"note\">Each run in a section of its own; the figures across "
            "participants and the table of all runs are on <a href=\"" +
            HtmlEscape(UrlPathSegment(input.mainPage)) + "\">" +
            HtmlEscape(PathToUtf8(input.mainPage)) + "</a>.</p>\n";
    return html + RunSections(input, first, end) + kMethods + "</body>\n</html>\n";
}

}  // namespace results_tool
