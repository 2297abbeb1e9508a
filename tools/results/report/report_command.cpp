// The report command: reads every file as check does, measures each run it
// recognises and writes the page and, on request, the summary CSV.
#include <optional>

#include "common/exit_status.h"
#include "common/output_guard.h"
#include "common/tool_output.h"
#include "reading/frame_log_reader.h"
#include "reading/run_copies.h"
#include "report/report.h"
#include "report/report_session.h"

namespace results_tool {

namespace {

// The option names are spelled out here and again in RunReport's parsing, so a new option needs
// both places.
const char kReportUsage[] =
    "usage: maskface-results report FILE... --out REPORT.html [--summary SUMMARY.csv]\n"
    "                              [--study STUDY.csv] [--session-log LOG.csv]\n"
    "                              [--rt-min MS] [--rt-max MS] [--min-accuracy PERCENT]\n"
    "                              [--keep-incomplete] [--no-practice]\n"
    "                              [--frame-log FRAMES.csv] [--frames-exact]\n";

// A whole number of at most maxValue from an option's argument.
std::optional<uint32_t> OptionNumber(const std::string& text, uint32_t maxValue) {
    // Nine digits at most keep the value under 1,000,000,000, which fits uint32_t, and with digits
    // alone std::stoul has nothing to throw on. A sign, a space or a decimal point is refused,
    // while leading zeros pass: "0200" gives 200.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const auto value = static_cast<uint32_t>(std::stoul(text));
    if (value > maxValue) {
        return std::nullopt;
    }
    return value;
}

// The last part of a path, after its last separator: what a page beside
// another names it by.
std::string FileNameOf(const std::string& path) {
    // The colon covers a Windows path such as "C:report.html", which has no slash.
    // "out/report.html" gives "report.html".
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int ReportUsage(std::ostream& err, const std::string& complaint) {
    return RefuseCommandLine(err, "maskface-results report", complaint, kReportUsage);
}

// Reads the files into the page's input, each run counted once as check
// counts it and measured under the rules; true when any file or record is
// damaged, as check would report it.
bool ReadInput(const std::vector<std::string>& files, const std::vector<std::string>& namedLogs,
               const std::vector<std::string>& frameLogs, const ResultsContent& content,
               const ExclusionRules& rules, ReportInput& input, std::ostream& out,
               std::ostream& err) {
    bool damaged = false;
    // Both kinds of log are read before the results files, because the callback below measures and
    // joins each run as its record arrives.
    SessionLogs logs = ReadSessionLogs(files, namedLogs, err, damaged);
    const FrameLogs frames = ReadFrameLogs(files, frameLogs, err, damaged);
    // Copies are sought across all files before the loop, since the record counted in place of a
    // copy may stand in another file.
    const RunCopies copies = RunCopies::Find(files, content);
    for (size_t index = 0; index < files.size(); ++index) {
        const std::string& path = files[index];
        ReportFile file;
        // The callback fills file.runs during the read, and the returned report is stored in a
        // separate member afterwards, so neither overwrites the other.
        file.report = ReadResultsFile(path, [&](const FileRecord& record) {
            RecordCheck check = CheckRecord(record.record, content);
            const CopyVerdict& copy = copies.Of(index, record.run);
            // The copy's problems have to join the check before the test below, or they would be
            // neither listed nor counted as damage.
            AddCopyProblems(copy, check);
            if (!check.problems.empty()) {
                damaged = true;
                input.damaged.push_back({path, record.run, record.offset, check.recognised,
                                         copy.setAside, check.problems});
                err << path << ": run " << record.run << " at offset " << record.offset << ": "
                    << check.problems.size() << " problems"
                    << (check.recognised ? "" : ", not a results record") << "\n";
            }
            // This comes after the damage test, so a damaged copy appears in both lists. The
            // return keeps it out of the runs, so that no participant's run is counted twice.
            if (copy.setAside) {
                input.setAside.push_back(
                    {path, record.run, record.offset, copy.countedCopy, copy.why});
                err << path << ": run " << record.run << " at offset " << record.offset << ": "
                    << SetAsideText(copy) << "; not reported\n";
                return;
            }
            // Problems alone don't keep a recognised record out: it is measured as well as listed
            // as damaged.
            if (check.recognised) {
                input.runs.push_back(MeasureRun(path, record, check, content, rules, &frames));
                JoinSession(input.runs.back(), logs);
                ++file.runs;
            }
        });
        file.fault = FileFault(file.report);
        // A fault in the file marks the input as damaged, but the runs already taken from it stay
        // in the report.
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

// The command line is checked completely before a results file is opened. Then come reading, the
// study's figures, the page names and the writing, each needing the one before. Bad usage, a
// refused output or a failed write returns kUsageOrOutput or the usage refusal's status; otherwise
// the state of the input decides.
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const ResultsContent& content) {
    std::vector<std::string> files;
    std::string pagePath;
    std::string summaryPath;
    std::string studyPath;
    std::vector<std::string> namedLogs;
    std::vector<std::string> frameLogs;
    ExclusionRules rules;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as file names, and after "--" so does everything
        // else, which lets a results file's name begin with a dash.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--out" || arg == "--summary" || arg == "--study") {
            // An empty name is refused because an empty path later means that the option was not
            // given.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return ReportUsage(err, arg + " needs a file name");
            }
            (arg == "--out" ? pagePath : arg == "--summary" ? summaryPath : studyPath) = args[++i];
        } else if (arg == kSessionLogOption) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return ReportUsage(err, arg + " needs a file name");
            }
            // Repeating this option adds another log, whereas repeating --out, --summary or
            // --study replaces the earlier name.
            namedLogs.push_back(args[++i]);
        } else if (arg == kFrameLogOption) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return ReportUsage(err, arg + " needs a file name");
            }
            frameLogs.push_back(args[++i]);
        } else if (arg == "--frames-exact") {
            rules.framesExactOnly = true;
        } else if (arg == "--rt-min" || arg == "--rt-max" || arg == "--min-accuracy") {
            const bool percent = arg == "--min-accuracy";
            const std::optional<uint32_t> value =
                i + 1 < args.size() ? OptionNumber(args[i + 1], percent ? 100 : 600000)
                                    : std::nullopt;
            if (!value) {
                return ReportUsage(err, arg + (percent ? " needs a whole percentage, 0 to 100"
                                                       : " needs a whole number of ms"));
            }
            ++i;
            if (percent) {
                // The rule is kept as a share: "--min-accuracy 80" stores 0.8, which MeasureRun
                // compares with correct over answered.
                rules.minimumAccuracy = *value / 100.0;
            } else {
                (arg == "--rt-min" ? rules.fastestRt : rules.slowestRt) = *value;
            }
        } else if (arg == "--keep-incomplete") {
            rules.keepIncompleteRuns = true;
        } else if (arg == "--no-practice") {
            rules.leavePracticeOut = true;
        } else {
            return ReportUsage(err, "unknown option \"" + arg + "\"");
        }
    }
    if (files.empty()) {
        return ReportUsage(err, "no results file given");
    }
    // The bounds can be compared only after the loop, as the options come in any order and either
    // may keep its default. Equal bounds are accepted.
    if (rules.fastestRt > rules.slowestRt) {
        return ReportUsage(err, "--rt-min " + std::to_string(rules.fastestRt) +
                                    " lies above --rt-max " + std::to_string(rules.slowestRt));
    }
    if (pagePath.empty()) {
        return ReportUsage(err, "--out names the page to write");
    }
    OutputGuard guard = GuardOfReads(files, namedLogs, frameLogs);
    guard.Output(pagePath, "--out");
    guard.Output(summaryPath, "--summary");
    guard.Output(studyPath, "--study");
    // Asking the guard before any reading means that a refused output name ends the command with
    // nothing written.
    if (!guard.Allows(err)) {
        return kUsageOrOutput;
    }

    ReportInput input;
    const bool damaged = ReadInput(files, namedLogs, frameLogs, content, rules, input, out, err);
    input.study = MeasureStudy(input.runs, rules);
    input.studyRows = StudyRows(input.study);
    // The files of the runs' own sections, which the run count names, under
    // the same guard as the outputs named on the command line.
    std::vector<std::string> runsPaths;
    if (input.runs.size() > kRunsOnOnePage) {
        // The names of the runs files depend on the run count, so they can't be known at the first
        // check. A new guard is given every name again, to judge the added files together with the
        // inputs and the other outputs.
        OutputGuard runsGuard = GuardOfReads(files, namedLogs, frameLogs);
        runsGuard.Output(pagePath, "--out");
        runsGuard.Output(summaryPath, "--summary");
        runsGuard.Output(studyPath, "--study");
        // With 600 runs the parts start at 0, 250 and 500, giving three files; exactly 500 runs
        // give two, with no empty last file.
        for (size_t part = 0; part * kRunsPerFile < input.runs.size(); ++part) {
            runsPaths.push_back(RunsPageName(pagePath, part));
            runsGuard.Output(
                runsPaths.back(),
                "--out (its runs " + std::to_string(part * kRunsPerFile + 1) + " to ...)");
            // Only the file name is kept, because the pages link to each other within one folder.
            input.runsPages.push_back(FileNameOf(runsPaths.back()));
        }
        if (!runsGuard.Allows(err)) {
            return kUsageOrOutput;
        }
        input.mainPage = FileNameOf(pagePath);
    }
    // The page is built after runsPages and mainPage are filled, since its links come from them.
    bool written = WriteWhole(pagePath, ReportPage(input), err);
    for (size_t part = 0; part < runsPaths.size(); ++part) {
        out << "runs' own sections: " << runsPaths[part] << "\n";
        // WriteWhole stands before the && so that the remaining outputs are still written after
        // one has failed.
        written = WriteWhole(runsPaths[part], RunsPage(input, part), err) && written;
    }
    if (!studyPath.empty()) {
        written = WriteWhole(studyPath, StudyCsv(input.studyRows), err) && written;
    }
    if (!summaryPath.empty()) {
        std::string summary = SummaryHeader();
        for (size_t i = 0; i < input.runs.size(); ++i) {
            // Entry i of the study belongs to run i, so input.runs must not be reordered after
            // MeasureStudy.
            summary += SummaryRow(input.runs[i], input.study.entries[i], rules);
        }
        written = WriteWhole(summaryPath, summary, err) && written;
    }
    // A failed write outranks damaged input in the exit status.
    if (!written) {
        return kUsageOrOutput;
    }
    return InputStatus(damaged, input.setAside.size());
}

}  // namespace results_tool
