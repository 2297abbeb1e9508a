// A run's own section of the page: its verdict and flags, the participant,
// its blocks as a table and a chart, its priming effects and its recognition.
#include "common/text_utf8.h"
#include "report/page_parts.h"
#include "report/report.h"
#include "report/report_session.h"

namespace results_tool::page {

namespace {

// The returned word serves twice in FlagItem, as a CSS class and as the text shown, so a changed
// word needs its style rule changed too. The note case leaves the switch and shares the final
// return, so the function has a result for any value.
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
    // The weight goes out both as the class that colours it and as the word itself.
    const char* weight = WeightName(flag.weight);
    // The text is read as Windows-1252 and turned into UTF-8 before it is escaped. The result is
    // finished HTML and must not be escaped again.
    return std::string("<li><span class=\"w ") + weight + "\">" + weight + "</span>" +
           HtmlEscape(Cp1252ToUtf8(flag.text)) + "</li>";
}

// A choice screen's answer with the option's text, as the participant saw it.
std::string ChoiceText(uint32_t answer, std::initializer_list<const char*> options) {
    // Zero has to be dealt with before the lookup below, where answer - 1 would wrap around to a
    // huge index.
    if (answer == 0) {
        return "not answered";
    }
    // The skip marker is tested ahead of the range check, so it is never printed as a number.
    if (answer == ANSWER_SKIPPED) {
        return "skipped";
    }
    // Answers count from 1 and the options from 0: answer 2 with {"Kvinne", "Mann"} reads element
    // 1 and gives "2 (Mann)". The options go in as HTML, which is why a caller may write an entity
    // such as &oslash; in them.
    if (answer <= options.size()) {
        return Num(answer) + " (" + options.begin()[answer - 1] + ")";
    }
    // An answer beyond the listed options is still shown, as its bare number, so that an odd value
    // in the record stays visible.
    return Num(answer);
}

// Only the status with an underscore needs other words; the rest are shown as they are stored.
std::string StatusText(const std::string& status) {
    if (status == "not_reached") {
        return "not reached";
    }
    return status;
}

// Gives HTML that is already escaped, so callers hand it straight to Cell. A block without a
// design name is told apart by its area number instead.
std::string DesignText(const BlockFigures& block) {
    if (!block.design.empty()) {
        return HtmlEscape(Cp1252ToUtf8(block.design));
    }
    return "area " + Num(block.area);
}

std::string RelationText(Relation relation) {
    return RelationName(relation);
}

// The box collects up to three lists: why the run was left out, the record's problems, and the
// run's flags. A problem counts as grave even when no flag says so.
std::string VerdictBox(const RunFigures& run, const StudyEntry& entry) {
    const bool damaged = !run.check.problems.empty();
    bool grave = damaged;
    for (const Flag& flag : run.flags) {
        grave = grave || flag.weight == FlagWeight::grave;
    }
    // One problem or grave flag makes the box "bad"; any other flag, even a mere note, makes it
    // "warn"; "ok" needs both lists empty.
    const char* kind = grave ? "bad" : run.flags.empty() ? "ok" : "warn";
    std::string html = std::string("<div class=\"verdict ") + kind + "\">";
    if (!entry.enters) {
        html += "<b>Left out of the figures across participants:</b><ul>";
        for (const Flag& reason : entry.leftOutBecause) {
            html += FlagItem(reason);
        }
        html += "</ul>";
    }
    // The sentence below is concluded from the two empty lists and not checked here, so it holds
    // only while the code that fills run.flags covers each condition it names. This path closes
    // the div itself.
    if (run.flags.empty() && !damaged) {
        return html +
               "<b>Nothing to flag:</b> all twelve blocks complete, no screen skipped, "
               "no reaction time out of range, no block answered with one key.</div>\n";
    }
    if (damaged) {
        html += "<b>The record is damaged:</b><ul>";
        for (const std::string& p : run.check.problems) {
            // Problems are plain strings; wrapping each in a grave flag gives them the same look
            // and the same escaping as flags.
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
    // Writes the value as it comes, so each value passed below must already be HTML: record texts
    // go through RecordHtml, numbers through Num.
    const auto item = [](const char* name, const std::string& value) {
        return std::string("<dt>") + name + "</dt><dd>" + value + "</dd>";
    };
    // The sizeof expressions give the full field width because these members are arrays in the
    // record; RecordHtml itself receives just a pointer and relies on that size. SessionItems adds
    // its text inside the same list, before the closing tag.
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

// One row per block in the order of run.blocks. The cells below must keep the order and number of
// these thirteen headings, since nothing else ties a figure to its column.
std::string BlockTable(const RunFigures& run) {
    std::string html = "<table>\n" + HeaderRow({"pos.", "design", "family", "face (ms)",
                                                "face frames shown", "trials", "status", "answered",
                                                "correct first", "correct left out by RT",
                                                "median RT (ms)", "mean RT (ms)", "corrections"});
    for (const BlockFigures& b : run.blocks) {
        // A block with any other status gets dashes for its counts, so that a block that was not
        // measured does not look like one with zero answers.
        const bool measured = b.status == "complete" || b.status == "partial";
        // The share is worked out only when something was answered, which avoids a division by
        // zero: 45 correct of 60 gives "45 (75 %)". The medians and means need no such test, as
        // Fixed prints a dash for an empty value.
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

// Builds the last six columns of PrimingTable, for a single block and for a pool alike; the caller
// writes the row tags and the three leading cells. The text in what follows the six cells and is
// taken as HTML.
std::string PrimingRow(const std::string& what, const PrimingFigures& p) {
    return Cell(Num(p.withFace.size()), true) + Cell(Fixed(p.medianWithFace, 1), true) +
           Cell(Num(p.withoutFace.size()), true) + Cell(Fixed(p.medianWithoutFace, 1), true) +
           Cell(Fixed(p.effect, 1), true) + Cell(IntervalText(p.effectInterval, 1), true) + what;
}

// One table holds the single blocks and, below them, the pooled figures, so that their columns
// line up.
std::string PrimingTable(const RunFigures& run) {
    // Gives a bare row without thead, unlike HeaderRow, because it is used twice: inside thead at
    // the top and as an ordinary row in the middle.
    const auto header = [](const char* first) {
        return std::string("<tr><th>") + first +
               "</th><th>relation</th><th>face (ms)</th><th>correct with face</th><th>median "
               "with face (ms)</th><th>correct without face</th><th>median without face "
               "(ms)</th><th>effect (ms)</th><th>95 % interval</th></tr>\n";
    };
    std::string html = "<table>\n<thead>" + header("design") + "</thead>\n";
    for (const BlockFigures& b : run.blocks) {
        // Recognition blocks have no priming effect to show; RecognitionTable takes them.
        if (b.recognition) {
            continue;
        }
        html += "<tr>" + Cell(Num(b.position) + ": " + DesignText(b)) +
                Cell(RelationText(b.relation)) + Cell(Num(b.faceDuration), true) +
                PrimingRow("", b.priming) + "</tr>\n";
    }
    // The second heading row differs in its first column only, which from here on holds the number
    // of blocks pooled.
    html += header("pooled");
    for (const PoolFigures& pool : run.pools) {
        html += "<tr>" + Cell(Num(pool.blocks) + " blocks") + Cell(RelationText(pool.relation)) +
                Cell(Num(pool.faceDuration), true) + PrimingRow("", pool.priming) + "</tr>\n";
    }
    return html + "</table>\n";
}

// The share and its interval are fractions and are scaled to percent here: 0.625 prints as 62.5.
// With nothing answered, p becomes a dash, while hits and false alarms still show their counts.
// The text in what is taken as HTML.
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
    // The closing row comes from the run's own recognition figures; it is not added up from the
    // rows above, and it is printed even when no block row was.
    return html + RecognitionRow("<b>all Recognition blocks</b>", run.recognition) + "</table>\n";
}

// The index counts from 0 over all runs of the page. The heading and RunAnchor both add 1, so
// index 0 gives "Run 1" and the id "run-1".
std::string RunSection(const RunFigures& run, const StudyEntry& entry, size_t index) {
    std::string html = "<section class=\"run\" id=\"" + RunAnchor(index) + "\">\n<h2>Run " +
                       Num(index + 1) + ": " + RunTitle(run) + "</h2>\n";
    html += WhoSection(run) + VerdictBox(run, entry);
    html += "<h3>Blocks in run order</h3>\n" + BlockChart(run) + BlockTable(run);
    html += "<h3>Left-right blocks: priming by the masked face</h3>\n" + PrimingTable(run);
    html += "<h3>Recognition blocks: was the masked face seen?</h3>\n" + RecognitionTable(run);
    return html + "</section>\n";
}

}  // namespace

// "2 grave, 1 warning": how many flags of each weight.
std::string FlagCounts(const std::vector<Flag>& flags, size_t problems) {
    // Problems of the record start off the grave count: one problem, one grave flag and one
    // warning give "2 grave, 1 warning".
    size_t counts[3] = {problems, 0, 0};
    for (const Flag& flag : flags) {
        // The weight is used as an index here and turned back from one below, so FlagWeight must
        // number grave, warning and note 0, 1 and 2.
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

// The number here is the run's own within its file, not its place on the page, which RunSection
// prints before it. The file name comes back escaped.
std::string RunTitle(const RunFigures& run) {
    return FileHtml(run.file) + ", run " + Num(run.record.run);
}

// Links to a run must be built with this function and the same index from 0, or they miss the
// section's id.
std::string RunAnchor(size_t index) {
    return "run-" + Num(index + 1);
}

std::string WhenText(const ResultsRecord& r) {
    // Nineteen characters hold an ISO date and time down to the second; what follows is cut off,
    // and the separator at index 10 becomes a space.
    std::string when = IsoLocalTime(r.localTime).substr(0, 19);
    when[10] = ' ';
    return when;
}

std::string RunSections(const ReportInput& input, size_t first, size_t end) {
    std::string html;
    // An end beyond the last run is cut to the number of runs. The index passed on is the place
    // among all runs, so anchors stay the same however the runs are split over calls.
    for (size_t i = first; i < end && i < input.runs.size(); ++i) {
        // A page of one run has no figures across participants to leave it out of.
        const StudyEntry single{true, {}};
        // With two runs or more, study.entries must run parallel to input.runs, as both are read
        // at the same index.
        html +=
            RunSection(input.runs[i], input.runs.size() >= 2 ? input.study.entries[i] : single, i);
    }
    return html;
}

}  // namespace results_tool::page
