/*
 * Reads each results file record by record and prints a verdict per record, a summary per file,
 * the run count and the session log findings. Copies are found across all the files first, because
 * a record's verdict can depend on another file. The record callback then joins runs to log lines
 * as it goes, so the log report has to wait until the last file is read. One damaged flag, shared
 * by the log reading, the record checks and the file faults, decides the exit status.
 */
#include "check/check_command.h"

#include "check/check_lines.h"
#include "common/exit_status.h"
#include "reading/run_copies.h"
#include "reading/session_log_reader.h"

namespace results_tool {

namespace {

// Whether the run's line in the session logs names the operator build,
// whose menu's Goto may skip the last screens of a run.
bool OperatorRun(const SessionLogs& logs, const ResultsRecord& record) {
    // An end tick of 0 is passed where RunCheck later passes the interrupted flag to
    // FindSessionLine. A run without a line counts as not the operator's, so its first check
    // stands.
    const SessionLine* line = PeekSessionLine(logs, record, record.endTick == 0);
    return line != nullptr && line->program == "maskface-operator";
}

// The session logs against the runs, for information only: a line that
// matches no run (its results file was not given, or the run was lost), and
// a run without a line (saved by an older program, or the log's write failed).
void ReportSessionLogs(const SessionLogs& logs, const std::vector<std::string>& runsWithoutLine,
                       std::ostream& out) {
    // Without a log there is nothing to compare, so the runs collected as lacking a line are not
    // listed either.
    if (logs.files.empty()) {
        return;
    }
    for (const std::string& log : logs.files) {
        uint64_t lines = 0;
        uint64_t joined = 0;
        uint64_t damaged = 0;
        for (const SessionLine& line : logs.lines) {
            if (line.log == log) {
                // Damaged lines are counted apart: five lines with one damaged and three matched
                // give "4 lines, 3 joined" and "1 damaged, left out".
                lines += line.damaged ? 0 : 1;
                damaged += line.damaged ? 1 : 0;
                joined += line.matched ? 1 : 0;
            }
        }
        out << log << ": session log, " << lines << (lines == 1 ? " line, " : " lines, ") << joined
            << " joined to runs of the files given";
        if (damaged > 0) {
            out << ", " << damaged << " damaged, left out";
        }
        out << "\n";
        for (const SessionLine& line : logs.lines) {
            if (line.log == log && !line.matched && !line.damaged) {
                out << "    line " << line.lineNumber << " (" << ConsoleText(line.recorded)
                    << ", start tick " << ConsoleText(line.startTick) << ", "
                    << ConsoleText(line.localTime) << ", lab \"" << ConsoleText(line.lab)
                    << "\"): matches no run of the files given\n";
            }
        }
    }
    for (const std::string& run : runsWithoutLine) {
        out << run << ": no line in the session log\n";
    }
}

}  // namespace

int RunCheck(const std::vector<std::string>& files, const std::vector<std::string>& namedLogs,
             std::ostream& out, std::ostream& err, const ResultsContent& content) {
    bool damaged = false;
    const RunCopies copies = RunCopies::Find(files, content);
    SessionLogs logs = ReadSessionLogs(files, namedLogs, err, damaged);
    std::vector<std::string> runsWithoutLine;
    uint64_t counted = 0;
    for (size_t file = 0; file < files.size(); ++file) {
        const std::string& path = files[file];
        uint64_t sound = 0;
        uint64_t interrupted = 0;
        uint64_t setAside = 0;
        const FileReport report = ReadResultsFile(path, [&](const FileRecord& record) {
            RecordCheck check = CheckRecord(record.record, content);
            // Only a torn record is looked up in the logs. The second check replaces the first
            // whole, so the copy problems must be added after it.
            if (check.torn && OperatorRun(logs, record.record)) {
                check = CheckRecord(record.record, content, true);
            }
            const CopyVerdict& copy = copies.Of(file, record.run);
            AddCopyProblems(copy, check);
            // The order of the tests matters: a copy set aside or an unrecognised record never
            // reaches the log lookup, so it is not reported as lacking a line.
            if (check.recognised && !copy.setAside &&
                FindSessionLine(logs, record.record, check.progress.interrupted) == nullptr) {
                runsWithoutLine.push_back(path + ": " + RunLabel(record));
            }
            interrupted += check.progress.interrupted ? 1 : 0;
            setAside += copy.setAside ? 1 : 0;
            // Runs with problems still count here, as long as they are recognised and not set
            // aside.
            counted += check.recognised && !copy.setAside ? 1 : 0;
            out << path << ": " << CheckLine(record, check);
            if (check.problems.empty()) {
                out << ": " << (copy.setAside ? SetAsideText(copy) : "ok") << "\n";
                // A copy set aside without problems is sound too, so the two counts in the file's
                // summary can overlap.
                ++sound;
                // Leaves only the callback for this record; the reading goes on.
                return;
            }
            out << ": " << check.problems.size() << " problems"
                << (copy.setAside ? ", " + SetAsideText(copy) : "") << "\n";
            for (const std::string& problem : check.problems) {
                out << "    " << problem << "\n";
            }
            damaged = true;
        });
        ReportFileFault(report, err, damaged);
        if (report.readable) {
            out << path << ": " << report.size << " bytes, whole records: " << report.records
                << ", sound: " << sound;
            if (interrupted > 0) {
                out << ", interrupted: " << interrupted;
            }
            if (setAside > 0) {
                out << ", copies set aside: " << setAside;
            }
            out << "\n";
        }
    }
    out << CountLine(counted, copies.SetAsideCount());
    ReportSessionLogs(logs, runsWithoutLine, out);
    // Damage in one file gives status 1 even when copies were set aside; copies alone give 3.
    return InputStatus(damaged, copies.SetAsideCount());
}

}  // namespace results_tool
