// The report command: reads every file as check does, measures each run it
// recognises and writes the page and, on request, the summary CSV.
#include "report.h"
#include "report_session.h"
#include "results_tool.h"
#include "run_copies.h"

namespace results_tool {

namespace {

// Printed after each complaint about the arguments. The options named here are the ones RunReport
// parses, so a new option belongs in both places.
const char kReportUsage[] =
    "usage: maskface-results report FILE... --out REPORT.html [--summary SUMMARY.csv]\n"
    "                              [--session-log LOG.csv]\n";

// Returns the exit status as well as printing, so that a caller can leave with a single return
// statement.
int ReportUsage(std::ostream& err, const std::string& complaint) {
    err << "maskface-results report: " << complaint << "\n" << kReportUsage;
    return kUsageOrOutput;
}

// Reads the files into the page's input, each run counted once as check
// counts it; true when any file or record is damaged, as check would report it.
bool ReadInput(const std::vector<std::string>& files, const std::vector<std::string>& namedLogs,
               const ResultsContent& content, ReportInput& input, std::ostream& out,
               std::ostream& err) {
    bool damaged = false;
    // Takes damaged by reference, so trouble with a session log can count against the exit status
    // just as a damaged record does.
    SessionLogs logs = ReadSessionLogs(files, namedLogs, err, damaged);
    // Copies are settled over all files before the loop, because whether a run is counted can
    // depend on a file that comes later in the list.
    const RunCopies copies = RunCopies::Find(files, content);
    for (size_t index = 0; index < files.size(); ++index) {
        const std::string& path = files[index];
        ReportFile file;
        file.report = ReadResultsFile(path, [&](const FileRecord& record) {
            RecordCheck check = CheckRecord(record.record, content);
            const CopyVerdict& copy = copies.Of(index, record.run);
            // Has to come before the test for problems below, so that what the copies reveal is
            // listed and counted with the record's own problems.
            AddCopyProblems(copy, check);
            // A damaged record is not dropped here. If it is recognised and not set aside it is
            // still measured below, so it can stand both among the damaged records and among the
            // runs.
            if (!check.problems.empty()) {
                damaged = true;
                input.damaged.push_back({path, record.run, record.offset, check.recognised,
                                         copy.setAside, check.problems});
                err << path << ": run " << record.run << " at offset " << record.offset << ": "
                    << check.problems.size() << " problems"
                    << (check.recognised ? "" : ", not a results record") << "\n";
            }
            // Tested after the damage, so a damaged copy is reported in both lists. The return
            // leaves only this callback, and reading goes on with the next record.
            if (copy.setAside) {
                input.setAside.push_back(
                    {path, record.run, record.offset, copy.countedCopy, copy.why});
                err << path << ": run " << record.run << " at offset " << record.offset << ": "
                    << SetAsideText(copy) << "; not reported\n";
                return;
            }
            if (check.recognised) {
                input.runs.push_back(MeasureRun(path, record, check, content));
                // Works on the run just stored in input.runs, so it has to follow the push_back
                // directly.
                JoinSession(input.runs.back(), logs);
                ++file.runs;
            }
        });
        // Known only once the whole file has been read. The runs measured before the fault stay in
        // the report.
        file.fault = FileFault(file.report);
        if (!file.fault.empty()) {
            damaged = true;
            err << path << ": " << file.fault << "\n";
        }
        out << path << ": " << file.runs << " of " << file.report.records << " records reported\n";
        input.files.push_back(file);
    }
    out << CountLine(input.runs.size(), copies.SetAsideCount());
    return damaged;
}

}  // namespace

// Checks all arguments and output names before any results file is read, so a mistake there leaves
// no output behind.
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const ResultsContent& content) {
    std::vector<std::string> files;
    std::string pagePath;
    std::string summaryPath;
    std::vector<std::string> namedLogs;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The order of the tests matters: an empty argument is caught before its first character
        // is read. A lone "-" counts as a file name, and after "--" even "--out" does.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--out" || arg == "--summary") {
            // The next argument is taken as the name whatever it looks like, so "--out --summary"
            // names a page called "--summary". If an option is repeated, the last name holds.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return ReportUsage(err, arg + " needs a file name");
            }
            (arg == "--out" ? pagePath : summaryPath) = args[++i];
        } else if (arg == kSessionLogOption) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return ReportUsage(err, arg + " needs a file name");
            }
            // Unlike --out and --summary, this option may be repeated, and each log named is kept.
            namedLogs.push_back(args[++i]);
        } else {
            return ReportUsage(err, "unknown option \"" + arg + "\"");
        }
    }
    if (files.empty()) {
        return ReportUsage(err, "no results file given");
    }
    if (pagePath.empty()) {
        return ReportUsage(err, "--out names the page to write");
    }
    // An empty summaryPath means that no summary was asked for, so it is passed over. SameFile
    // compares files and not spellings, as two different paths can lead to one file.
    for (const std::string& output : {pagePath, summaryPath}) {
        for (const std::string& input : files) {
            if (!output.empty() && SameFile(output, input)) {
                err << output << ": is also an input file; not overwritten\n";
                return kUsageOrOutput;
            }
        }
        for (const std::string& log : namedLogs) {
            if (!output.empty() && SameFile(output, log)) {
                err << output << ": is also a session log read; not overwritten\n";
                return kUsageOrOutput;
            }
        }
    }
    // Without this test the summary, written second, would replace the page.
    if (!summaryPath.empty() && SameFile(pagePath, summaryPath)) {
        err << pagePath << ": named for both --out and --summary\n";
        return kUsageOrOutput;
    }

    ReportInput input;
    // Damage does not stop the report: the page is still written and shows what was damaged, and
    // only the exit status tells of it afterwards.
    const bool damaged = ReadInput(files, namedLogs, content, input, out, err);
    bool written = WriteWhole(pagePath, ReportPage(input), err);
    if (!summaryPath.empty()) {
        std::string summary = SummaryHeader();
        // The rows follow input.runs, the same order as the page's run sections, and runs set
        // aside are in neither.
        for (const RunFigures& run : input.runs) {
            summary += SummaryRow(run);
        }
        // WriteWhole stands before the && so that the summary is attempted even when the page
        // could not be written. The other way round, a failed page would skip it.
        written = WriteWhole(summaryPath, summary, err) && written;
    }
    // A failed write outranks damaged input in the exit status.
    if (!written) {
        return kUsageOrOutput;
    }
    return InputStatus(damaged, input.setAside.size());
}

}  // namespace results_tool
