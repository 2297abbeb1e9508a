// What the report shows of a run's session-log line: the program and its
// pictures, the display, and how the frames were paced, with a flag for
// refreshes the frame-locked program missed and for event codes that failed.
#include "report/report_session.h"

#include "report/report.h"

namespace results_tool {

namespace {

// The result is HTML, already escaped, so callers join it to markup as it is and must not escape
// it again.
std::string OrUnknown(const std::string& utf8) {
    return utf8.empty() ? "not known" : HtmlEscape(utf8);
}

std::string DisplayText(const SessionLine& line) {
    // Only when all three values are missing does one phrase stand for the lot. If just the dpi is
    // missing, the size is still shown and the text reads "at not known dpi". The refresh rate is
    // left out too in the first case.
    if (line.displayWidth.empty() && line.displayHeight.empty() && line.displayDpi.empty()) {
        return "not known";
    }
    std::string text = OrUnknown(line.displayWidth) + " &times; " + OrUnknown(line.displayHeight) +
                       " pixels at " + OrUnknown(line.displayDpi) + " dpi, ";
    if (line.refreshHz.empty()) {
        return text + "refresh not known";
    }
    // The frame-locked program measures the refresh; the others note the rate
    // the system states.
    text += "refresh ";
    text += HtmlEscape(line.refreshHz);
    // Anything but "1" in the frame-locked field, an empty one included, credits the rate to the
    // system.
    return text + (line.frameLocked == "1" ? " Hz measured" : " Hz as the system states it");
}

// The pairs hold the block first and the count second, but the text turns them round: (3, 2) and
// (7, 1) give "2 in block 3, 1 in block 7". An empty list gives an empty string, which callers use
// as the sign that nothing was missed.
std::string MissedText(const std::vector<std::pair<size_t, uint64_t>>& missed) {
    std::string text;
    for (const auto& [block, count] : missed) {
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(count);
        text += " in block ";
        text += std::to_string(block);
    }
    return text;
}

std::string FramesText(const SessionLine& line) {
    if (line.frameLocked == "1") {
        const std::string missed = MissedText(MissedRefreshes(line));
        return "frame-locked, paced by refreshes; missed refreshes: " +
               (missed.empty() ? std::string("none") : missed);
    }
    if (line.frameLocked == "0") {
        return "paced by the multimedia timer in milliseconds (not frame-locked)";
    }
    // A field that is neither "1" nor "0" is not guessed at.
    return "not known";
}

// The event codes' port and its tally; empty for a run without one.
std::string CodesText(const SessionLine& line) {
    if (line.triggerPort.empty()) {
        return "";
    }
    std::string text = HtmlEscape(line.triggerPort) + " at " + OrUnknown(line.triggerBaud) +
                       " baud: " + OrUnknown(line.triggerCodesSent) + " sent, ";
    // An empty count of failures reads like "0". CodesFailed makes the same distinction, and the
    // two must stay in step so that the flag and the item agree.
    if (line.triggerCodesFailed.empty() || line.triggerCodesFailed == "0") {
        return text + "none failed";
    }
    text += HtmlEscape(line.triggerCodesFailed) + " failed";
    if (!line.triggerFirstFailure.empty()) {
        text += " (the first: " + HtmlEscape(line.triggerFirstFailure) + ")";
    }
    return text;
}

bool CodesFailed(const SessionLine& line) {
    return !line.triggerPort.empty() && !line.triggerCodesFailed.empty() &&
           line.triggerCodesFailed != "0";
}

}  // namespace

// The run's record and check must be filled in before this call, because they select the line.
void JoinSession(RunFigures& run, SessionLogs& logs) {
    const SessionLine* line =
        FindSessionLine(logs, run.record.record, run.check.progress.interrupted);
    // Without a line the session stays unset and no flag is raised; SessionItems then says so on
    // the page.
    if (line == nullptr) {
        return;
    }
    // The line is copied into the run, so the run does not depend on the logs afterwards.
    run.session = *line;
    const std::string missed = MissedText(MissedRefreshes(*line));
    if (!missed.empty()) {
        run.flags.push_back(
            {FlagWeight::warning, "missed refreshes (frame-locked program): " + missed});
    }
    // The recording lacks these codes: its events must be found another way.
    if (CodesFailed(*line)) {
        run.flags.push_back({FlagWeight::warning, "event codes that failed: " + CodesText(*line)});
    }
}

std::string SessionItems(const RunFigures& run) {
    // The text goes in as finished HTML, so each value must be escaped before it is passed.
    const auto item = [](const char* name, const std::string& html) {
        return std::string("<dt>") + name + "</dt><dd>" + html + "</dd>";
    };
    if (!run.session) {
        return item("display", "not known: the run has no line in the session log");
    }
    const SessionLine& line = *run.session;
    std::string program = OrUnknown(line.program);
    if (!line.version.empty()) {
        program += ' ';
        program += HtmlEscape(line.version);
    }
    // Any other value of this field adds no remark to the program's name.
    if (line.recorded == "recovered") {
        program +=
            " (recovered at the next start: the program and display that ran it are "
            "not known)";
    } else if (line.recorded == "completed") {
        program +=
            " (every screen answered, stopped before its save, saved at the next start: the "
            "program and display that ran it are not known; its end tick is the moment its "
            "closing screen ended)";
    }
    // The origin is shown even when it is unknown, the hash only when there is one.
    std::string pictures = OrUnknown(line.stimuliOrigin);
    if (!line.stimuliSha256.empty()) {
        pictures += " <small>(SHA-256 ";
        pictures += HtmlEscape(line.stimuliSha256);
        pictures += ")</small>";
    }
    const std::string codes = CodesText(line);
    // The event codes item is dropped for a run without a port, while the other four are always
    // written.
    return item("program", program) + item("pictures", pictures) +
           item("display", DisplayText(line)) + item("frames", FramesText(line)) +
           (codes.empty() ? std::string() : item("event codes", codes));
}

}  // namespace results_tool
