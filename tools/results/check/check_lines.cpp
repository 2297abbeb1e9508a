/*
 * Builds the wording for records and file faults. CheckLine starts with RunLabel, then either
 * stops at the note for a run without a condition or joins the run's details into one line.
 */
#include "check/check_lines.h"

namespace results_tool {

namespace {

// Where an interrupted run stopped; nothing for a run that ended normally.
std::string InterruptedNote(const RunProgress& progress) {
    // The empty text lets CheckLine append the note without a test of its own.
    if (!progress.interrupted) {
        return "";
    }
    return ", interrupted after screen " + std::to_string(progress.lastScreen) + " of " +
           std::to_string(progress.screenCount) + " (" + ConsoleText(progress.lastScreenName) + ")";
}

}  // namespace

std::string RunLabel(const FileRecord& record) {
    return "run " + std::to_string(record.run) + " at offset " + std::to_string(record.offset);
}

std::string CheckLine(const FileRecord& fileRecord, const RecordCheck& check) {
    if (check.beforeCondition) {
        return RunLabel(fileRecord) + ": " + kBeforeCondition;
    }
    const ResultsRecord& r = fileRecord.record;
    // Keeps date and time down to the seconds, 19 characters, and puts a space for the separator
    // at index 10. The text must therefore be longer than 10 characters.
    std::string when = IsoLocalTime(r.localTime).substr(0, 19);
    when[10] = ' ';
    return RunLabel(fileRecord) + ": condition " + std::to_string(r.condition) + ", lab \"" +
           ConsoleText(RecordText(r.labNumber, sizeof r.labNumber)) + "\", " + when + ", age \"" +
           ConsoleText(RecordText(r.age, sizeof r.age)) + "\", gender " +
           std::to_string(r.genderResult.answer) + ", handedness " +
           std::to_string(r.handednessResult.answer) + ", blocks completed " +
           std::to_string(check.blocksCompleted) + " of 12 (" +
           std::to_string(check.blocksStarted) + " started), skipped screens " +
           std::to_string(check.skippedScreens) + InterruptedNote(check.progress) +
           (check.notShown.empty()
                ? ""
                : ", not shown: " + ConsoleText(check.notShown) +
                      " on, skipped with the operator menu's Goto (their results are 0)");
}

void ReportFileFault(const FileReport& report, std::ostream& err, bool& damaged) {
    // An empty text means no fault. The flag is only ever set, never cleared, so a caller can pass
    // the same one for file after file.
    const std::string fault = FileFault(report);
    if (!fault.empty()) {
        err << report.path << ": " << fault << "\n";
        damaged = true;
    }
}

}  // namespace results_tool
