#include "results_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/path_names.h"
#include "export/bids_export.h"
#include "export/codebook.h"
#include "export/csv_export.h"
#include "maskface_version.h"
#include "reading/frame_log_reader.h"
#include "reading/run_copies.h"
#include "reading/session_log_reader.h"
#include "report/report.h"

namespace results_tool {

namespace {

const char kUsage[] =
    "usage: maskface-results check FILE... [--session-log LOG.csv]\n"
    "       maskface-results export FILE... [--trials TRIALS.csv] [--runs RUNS.csv]\n"
    "                              [--provenance PROVENANCE.csv] [--session-log LOG.csv]\n"
    "                              [--frame-log FRAMES.csv] [--bids DIR [--replace]]\n"
    "                              [--all-copies]\n"
    "       maskface-results report FILE... --out REPORT.html [--summary SUMMARY.csv]\n"
    "                              [--session-log LOG.csv] [--rt-min MS] [--rt-max MS]\n"
    "                              [--min-accuracy PERCENT] [--keep-incomplete]\n"
    "                              [--frame-log FRAMES.csv] [--frames-exact]\n"
    "       maskface-results codebook [--markdown]\n"
    "       maskface-results --version\n"
    "\n"
    "check   reports for each results.bin (or results-interrupted.bin) whether it is\n"
    "        a whole number of 18030-byte records and whether each record is sound,\n"
    "        with one line per run; an interrupted run says how far it got.\n"
    "export  writes the runs of the files as CSV (UTF-8): one row per trial to\n"
    "        --trials, one row per run to --runs, and the program, pictures and\n"
    "        display of each run from the session log to --provenance. The\n"
    "        codebook of their columns goes beside them as codebook.json.\n"
    "        --bids writes the runs as a BIDS dataset (behavioural data) into the\n"
    "        new folder DIR; --replace replaces a dataset it wrote there before.\n"
    "        --all-copies keeps every copy of a run in the CSV files, marked in a\n"
    "        last column \"copy\" (a dataset holds each run once).\n"
    "report  writes one HTML page (no script, nothing fetched) with the figures\n"
    "        across participants, each run's blocks, priming effects, recognition\n"
    "        and flags, and a table and charts across runs; --summary writes the\n"
    "        same figures as CSV, a row per run. First reaction times outside\n"
    "        --rt-min to --rt-max (150 to 3000 ms) leave the medians and means; a\n"
    "        run enters the figures across participants with at least\n"
    "        --min-accuracy (80) % of its Left-right first responses correct, and\n"
    "        only when complete unless --keep-incomplete is given. Runs whose\n"
    "        face or mask frames were off their nominal refreshes (frame log) are\n"
    "        flagged; --frames-exact leaves those trials out of the figures.\n"
    "codebook  prints the codebook of the export's columns (JSON, or Markdown).\n"
    "\n"
    "Each command reads results-sessions.csv beside each FILE, and any log named\n"
    "with --session-log (which may be given more than once), and joins its lines\n"
    "to the runs by start tick, local time and lab number. export (for --trials and\n"
    "--bids) and report read results-frames.csv beside each FILE, and any log named\n"
    "with --frame-log, and join its rows to the trials the same way, by block and\n"
    "trial.\n"
    "\n"
    "Every command counts each run once. A run is known by its start (start tick,\n"
    "local time, processor facts); of its copies, identical records are one, a\n"
    "whole record beats a torn one, a saved one beats an interrupted one, and one\n"
    "holding all another holds beats it. Each copy set aside is named, with why.\n"
    "\n"
    "Exit status, the same for check, export and report: 0 all well; 1 a file\n"
    "torn, unreadable, empty or failing the checks (the sound records are still\n"
    "reported and exported); 2 a bad command line, an output refused or one that\n"
    "could not be written; 3 nothing damaged, but copies of runs were set aside.\n"
    "\n"
    "No output may be a file the command reads (the session logs beside the files\n"
    "included), another of its outputs, or a file named as the programs name theirs\n"
    "(results.bin, results-sessions.csv, ...); --bids may hold none of them. The\n"
    "command is then refused, naming both, and nothing is written.\n";

// What a command found over all its files.
struct Outcome {
    bool damaged = false;
};

// Reports a file-level fault; the whole records before it are kept.
void ReportFileFaults(const FileReport& report, std::ostream& err, Outcome& outcome) {
    const std::string fault = FileFault(report);
    if (!fault.empty()) {
        err << report.path << ": " << fault << "\n";
        outcome.damaged = true;
    }
}

std::string RunLabel(const FileRecord& record) {
    return "run " + std::to_string(record.run) + " at offset " + std::to_string(record.offset);
}

// Where an interrupted run stopped; nothing for a run that ended normally.
std::string InterruptedNote(const RunProgress& progress) {
    if (!progress.interrupted) {
        return "";
    }
    return ", interrupted after screen " + std::to_string(progress.lastScreen) + " of " +
           std::to_string(progress.screenCount) + " (" + ConsoleText(progress.lastScreenName) + ")";
}

const char kBeforeCondition[] = "interrupted before a condition was chosen, holds no answers";

std::string Summary(const FileRecord& fileRecord, const RecordCheck& check) {
    if (check.beforeCondition) {
        return RunLabel(fileRecord) + ": " + kBeforeCondition;
    }
    const ResultsRecord& r = fileRecord.record;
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

// Whether the run's line in the session logs names the operator build,
// whose menu's Goto may skip the last screens of a run.
bool OperatorRun(const SessionLogs& logs, const ResultsRecord& record) {
    const SessionLine* line = PeekSessionLine(logs, record, record.endTick == 0);
    return line != nullptr && line->program == "maskface-operator";
}

// The session logs against the runs, for information only: a line that
// matches no run (its results file was not given, or the run was lost), and
// a run without a line (saved by an older program, or the log's write failed).
void ReportSessionLogs(const SessionLogs& logs, const std::vector<std::string>& runsWithoutLine,
                       std::ostream& out) {
    if (logs.files.empty()) {
        return;
    }
    for (const std::string& log : logs.files) {
        uint64_t lines = 0;
        uint64_t joined = 0;
        uint64_t damaged = 0;
        for (const SessionLine& line : logs.lines) {
            if (line.log == log) {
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

int Check(const std::vector<std::string>& files, const std::vector<std::string>& namedLogs,
          std::ostream& out, std::ostream& err, const ResultsContent& content) {
    Outcome outcome;
    const RunCopies copies = RunCopies::Find(files, content);
    SessionLogs logs = ReadSessionLogs(files, namedLogs, err, outcome.damaged);
    std::vector<std::string> runsWithoutLine;
    uint64_t counted = 0;
    for (size_t file = 0; file < files.size(); ++file) {
        const std::string& path = files[file];
        uint64_t sound = 0;
        uint64_t interrupted = 0;
        uint64_t setAside = 0;
        const FileReport report = ReadResultsFile(path, [&](const FileRecord& record) {
            RecordCheck check = CheckRecord(record.record, content);
            if (check.torn && OperatorRun(logs, record.record)) {
                check = CheckRecord(record.record, content, true);
            }
            const CopyVerdict& copy = copies.Of(file, record.run);
            AddCopyProblems(copy, check);
            if (check.recognised && !copy.setAside &&
                FindSessionLine(logs, record.record, check.progress.interrupted) == nullptr) {
                runsWithoutLine.push_back(path + ": " + RunLabel(record));
            }
            interrupted += check.progress.interrupted ? 1 : 0;
            setAside += copy.setAside ? 1 : 0;
            counted += check.recognised && !copy.setAside ? 1 : 0;
            out << path << ": " << Summary(record, check);
            if (check.problems.empty()) {
                out << ": " << (copy.setAside ? SetAsideText(copy) : "ok") << "\n";
                ++sound;
                return;
            }
            out << ": " << check.problems.size() << " problems"
                << (copy.setAside ? ", " + SetAsideText(copy) : "") << "\n";
            for (const std::string& problem : check.problems) {
                out << "    " << problem << "\n";
            }
            outcome.damaged = true;
        });
        ReportFileFaults(report, err, outcome);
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
    return InputStatus(outcome.damaged, copies.SetAsideCount());
}

}  // namespace

std::string ToolNameAndVersion() {
    return std::string("maskface-results ") + MASKFACE_VERSION;
}

OutputGuard GuardOfReads(const std::vector<std::string>& files,
                         const std::vector<std::string>& namedLogs) {
    OutputGuard guard;
    for (const std::string& file : files) {
        guard.Read(file, "an input file");
    }
    // Each log beside an input is read when it exists, and is never written
    // over when it does not yet.
    for (const std::string& log : SessionLogsBeside(files)) {
        guard.Read(log, "a session log read");
    }
    for (const std::string& log : namedLogs) {
        guard.Read(log, "a session log read");
    }
    return guard;
}

// Writes a whole CSV file or nothing: the text goes to a side file first and
// replaces the output only once it is complete on disk.
bool WriteWhole(const std::string& path, const std::string& text, std::ostream& err) {
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) {
        err << part << ": cannot create: " << std::strerror(errno) << "\n";
        return false;
    }
    const bool written =
        std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        err << part << ": write failed: " << std::strerror(errno) << "\n";
        std::remove(part.c_str());
        return false;
    }
    // Renaming onto an existing file fails on Windows; remove it and retry.
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(path.c_str());
        if (std::rename(part.c_str(), path.c_str()) != 0) {
            err << path << ": cannot replace: " << std::strerror(errno) << "; the export is in "
                << part << "\n";
            return false;
        }
    }
    return true;
}

namespace {

// codebook.json in the folder of each CSV file written, once per folder.
std::vector<std::string> CodebookPaths(const std::vector<std::string>& outputs) {
    std::vector<std::string> paths;
    for (const std::string& output : outputs) {
        if (output.empty()) {
            continue;
        }
        const std::string path = NameOfPath(PathOfName(output).parent_path() / "codebook.json");
        bool known = false;
        for (const std::string& other : paths) {
            known = known || SameFile(other, path) ||
                    PathOfName(other).parent_path() == PathOfName(path).parent_path();
        }
        if (!known) {
            paths.push_back(path);
        }
    }
    return paths;
}

// Where export writes, from its options.
struct ExportTargets {
    std::string trials;
    std::string runs;
    std::string provenance;
    std::string bids;
    bool replace = false;
    bool allCopies = false;  // every copy of a run, marked, in trials.csv and runs.csv
};

int Export(const std::vector<std::string>& files, const ExportTargets& targets,
           const std::vector<std::string>& namedLogs, const std::vector<std::string>& frameLogs,
           std::ostream& out, std::ostream& err, const ResultsContent& content) {
    const std::string& trialsPath = targets.trials;
    const std::string& runsPath = targets.runs;
    const std::string& provenancePath = targets.provenance;
    const bool allCopies = targets.allCopies;
    const std::vector<std::string> codebooks =
        CodebookPaths({trialsPath, runsPath, provenancePath});
    OutputGuard guard = GuardOfReads(files, namedLogs);
    for (const std::string& log : frameLogs) {
        guard.Read(log, "a frame log read");
    }
    guard.Output(trialsPath, "--trials");
    guard.Output(runsPath, "--runs");
    guard.Output(provenancePath, "--provenance");
    for (const std::string& codebook : codebooks) {
        guard.Output(codebook, "the codebook");
    }
    guard.Folder(targets.bids, "--bids");
    if (!guard.Allows(err)) {
        return kUsageOrOutput;
    }

    Outcome outcome;
    const RunCopies copies = RunCopies::Find(files, content);
    uint64_t counted = 0;
    // With every copy kept, both files end with the column "copy", whose cell
    // is the verdict on the record being written.
    const CopyVerdict* current = nullptr;
    std::vector<Column<TrialRow>> trialColumns = TrialColumns(content);
    std::vector<Column<RunRow>> runColumns = RunColumns(content);
    if (allCopies) {
        trialColumns.push_back(CopyColumn<TrialRow>(current));
        runColumns.push_back(CopyColumn<RunRow>(current));
    }
    std::string trials = CsvHeader(trialColumns);
    std::string runs = CsvHeader(runColumns);
    SessionLogs logs;
    if (!provenancePath.empty()) {
        logs = ReadSessionLogs(files, namedLogs, err, outcome.damaged);
    }
    // The frame log's rows join the trials, in trials.csv and the dataset.
    FrameLogs frames;
    if (!trialsPath.empty() || !targets.bids.empty()) {
        frames = ReadFrameLogs(files, frameLogs, err, outcome.damaged);
    }
    const std::vector<Column<ProvenanceRow>> provenanceColumns = ProvenanceColumns();
    std::string provenance = CsvHeader(provenanceColumns);
    std::vector<BidsRun> bidsRuns;
    for (size_t file = 0; file < files.size(); ++file) {
        const std::string& path = files[file];
        uint64_t exported = 0;
        const FileReport report = ReadResultsFile(path, [&](const FileRecord& record) {
            RecordCheck check = CheckRecord(record.record, content);
            const CopyVerdict& copy = copies.Of(file, record.run);
            AddCopyProblems(copy, check);
            if (!check.problems.empty()) {
                outcome.damaged = true;
                err << path << ": " << RunLabel(record) << ": ";
                if (!check.recognised) {
                    err << "not a results record, left out:";
                } else {
                    err << "exported with empty cells where it is damaged:";
                }
                for (const std::string& problem : check.problems) {
                    err << "\n    " << problem;
                }
                err << "\n";
            }
            if (check.beforeCondition && check.problems.empty() && !copy.setAside) {
                err << path << ": " << RunLabel(record) << ": " << kBeforeCondition
                    << "; not exported\n";
            }
            if (copy.setAside) {
                err << path << ": " << RunLabel(record) << ": " << SetAsideText(copy)
                    << (allCopies && check.recognised ? "; exported, marked" : "; not exported")
                    << "\n";
            }
            if (!check.recognised) {
                return;
            }
            counted += copy.setAside ? 0 : 1;
            if (copy.setAside && !allCopies) {
                return;
            }
            current = &copy;
            if (!trialsPath.empty()) {
                trials += TrialRows(trialColumns, path, record, check, content, &frames);
            }
            if (!runsPath.empty()) {
                runs += RunRowLine(runColumns, path, record, check);
            }
            if (!provenancePath.empty()) {
                provenance += CsvLine(provenanceColumns,
                                      ProvenanceRow{PathToUtf8(SharedFileName(path)), record,
                                                    FindSessionLine(logs, record.record,
                                                                    check.progress.interrupted)});
            }
            // A dataset holds each run once, whatever the CSV files keep.
            if (!targets.bids.empty() && !copy.setAside) {
                bidsRuns.push_back({path, record, check, &frames});
            }
            ++exported;
        });
        ReportFileFaults(report, err, outcome);
        if (report.readable) {
            out << path << ": " << exported << " of " << report.records << " records exported\n";
        }
    }
    out << CountLine(counted, copies.SetAsideCount());

    bool written = true;
    if (!targets.bids.empty()) {
        written = WriteBidsDataset(targets.bids, targets.replace, bidsRuns, content, out, err);
        if (written) {
            out << targets.bids << ": " << bidsRuns.size()
                << (bidsRuns.size() == 1 ? " run" : " runs") << " written as a BIDS dataset\n";
        }
    }
    if (!trialsPath.empty()) {
        written = WriteWhole(trialsPath, trials, err) && written;
    }
    if (!runsPath.empty()) {
        written = WriteWhole(runsPath, runs, err) && written;
    }
    if (!provenancePath.empty()) {
        written = WriteWhole(provenancePath, provenance, err) && written;
    }
    const std::string codebook =
        CodebookJson(ExportCodebook(content, allCopies), ToolNameAndVersion());
    for (const std::string& path : codebooks) {
        written = WriteWhole(path, codebook, err) && written;
    }
    if (!written) {
        return kUsageOrOutput;
    }
    return InputStatus(outcome.damaged, copies.SetAsideCount());
}

int Usage(std::ostream& err, const std::string& complaint) {
    err << "maskface-results: " << complaint << "\n" << kUsage;
    return kUsageOrOutput;
}

}  // namespace

int RunResultsTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const ResultsContent& content) {
    if (args.empty()) {
        return Usage(err, "no command");
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage;
        return kAllWell;
    }
    if (command == "report") {
        return RunReport({args.begin() + 1, args.end()}, out, err, content);
    }
    if (command == "--version") {
        out << ToolNameAndVersion() << "\n";
        return kAllWell;
    }
    if (command == "codebook") {
        const bool markdown = args.size() == 2 && args[1] == "--markdown";
        if (args.size() > 2 || (args.size() == 2 && !markdown)) {
            return Usage(err, "codebook takes only --markdown");
        }
        const std::vector<CodebookFile> codebook = ToolCodebook(content);
        out << (markdown ? CodebookMarkdown(codebook)
                         : CodebookJson(codebook, ToolNameAndVersion()));
        return kAllWell;
    }
    if (command != "check" && command != "export") {
        return Usage(err, "unknown command \"" + command + "\"");
    }

    std::vector<std::string> files;
    ExportTargets targets;
    std::vector<std::string> namedLogs;
    std::vector<std::string> frameLogs;
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (command == "export" &&
                   (arg == "--trials" || arg == "--runs" || arg == "--provenance")) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return Usage(err, arg + " needs a file name");
            }
            (arg == "--trials" ? targets.trials
             : arg == "--runs" ? targets.runs
                               : targets.provenance) = args[++i];
        } else if (command == "export" && arg == "--bids") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return Usage(err, "--bids needs a folder name");
            }
            targets.bids = args[++i];
        } else if (command == "export" && arg == "--replace") {
            targets.replace = true;
        } else if (command == "export" && arg == "--all-copies") {
            targets.allCopies = true;
        } else if (arg == kSessionLogOption) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return Usage(err, arg + " needs a file name");
            }
            namedLogs.push_back(args[++i]);
        } else if (command == "export" && arg == kFrameLogOption) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return Usage(err, arg + " needs a file name");
            }
            frameLogs.push_back(args[++i]);
        } else {
            return Usage(err, "unknown option \"" + arg + "\"");
        }
    }
    if (files.empty()) {
        return Usage(err, "no results file given");
    }
    if (command == "check") {
        return Check(files, namedLogs, out, err, content);
    }
    if (targets.trials.empty() && targets.runs.empty() && targets.provenance.empty() &&
        targets.bids.empty()) {
        return Usage(err, "export needs --trials, --runs, --provenance or --bids");
    }
    if (!namedLogs.empty() && targets.provenance.empty()) {
        return Usage(err, "export reads a session log only for --provenance");
    }
    if (targets.replace && targets.bids.empty()) {
        return Usage(err, "--replace goes with --bids");
    }
    if (!frameLogs.empty() && targets.trials.empty() && targets.bids.empty()) {
        return Usage(err, "export reads a frame log only for --trials or --bids");
    }
    return Export(files, targets, namedLogs, frameLogs, out, err, content);
}

}  // namespace results_tool
