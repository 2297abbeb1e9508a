// The command line of maskface-results: which command runs, with which files
// and options.
#include "results_tool.h"

#include "check/check_command.h"
#include "common/tool_output.h"
#include "export/codebook.h"
#include "export/export_command.h"
#include "reading/frame_log_reader.h"
#include "reading/session_log_reader.h"
#include "report/report.h"

namespace results_tool {

namespace {

// Written to the output for help, and handed to RefuseCommandLine with each complaint. The numbers
// in it, such as 150 to 3000 ms and 80 %, are plain text, so a changed default must be changed
// here by hand as well.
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

// Callers return this result directly, so a complaint ends the command; the status comes from
// RefuseCommandLine.
int Usage(std::ostream& err, const std::string& complaint) {
    return RefuseCommandLine(err, "maskface-results", complaint, kUsage);
}

}  // namespace

// Works in two stages: help, report, --version and codebook are dealt with first, while check and
// export share the option loop below. The loop collects the options, and rules that involve
// several of them are tested after it, so --replace may come before --bids.
int RunResultsTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const ResultsContent& content) {
    // Must come first, since an empty vector has no args[0].
    if (args.empty()) {
        return Usage(err, "no command");
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage;
        return kAllWell;
    }
    // The options of report are not read here: for "report a.bin --out r.html" it receives the
    // three arguments after the command name.
    if (command == "report") {
        return RunReport({args.begin() + 1, args.end()}, out, err, content);
    }
    if (command == "--version") {
        out << ToolNameAndVersion() << "\n";
        return kAllWell;
    }
    if (command == "codebook") {
        // The command alone gives JSON, and --markdown as the one further argument gives Markdown;
        // "codebook x" and "codebook --markdown x" are both refused.
        const bool markdown = args.size() == 2 && args[1] == "--markdown";
        if (args.size() > 2 || (args.size() == 2 && !markdown)) {
            return Usage(err, "codebook takes only --markdown");
        }
        const std::vector<CodebookFile> codebook = ToolCodebook(content);
        out << (markdown ? CodebookMarkdown(codebook)
                         : CodebookJson(codebook, ToolNameAndVersion()));
        return kAllWell;
    }
    // Tested before the options are read, so a mistyped command is named instead of its first
    // option. From here on the command is check or export.
    if (command != "check" && command != "export") {
        return Usage(err, "unknown command \"" + command + "\"");
    }

    std::vector<std::string> files;
    ExportTargets targets;
    std::vector<std::string> namedLogs;
    std::vector<std::string> frameLogs;
    // Set by "--", after which every argument is a file: "check -- -old.bin" takes -old.bin as a
    // file name.
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as file names, not as options.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (command == "export" &&
                   (arg == "--trials" || arg == "--runs" || arg == "--provenance")) {
            // The bound is tested before args[i + 1] is read, for an option that comes last. An
            // empty name is refused because an empty target means "not asked for" in the checks
            // after the loop.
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
            // The increment steps over the value, so the next turn does not take the folder for a
            // results file. A repeated --bids replaces the earlier name, as with the CSV targets.
            targets.bids = args[++i];
        } else if (command == "export" && arg == "--replace") {
            targets.replace = true;
        } else if (command == "export" && arg == "--all-copies") {
            targets.allCopies = true;
        } else if (arg == kSessionLogOption) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return Usage(err, arg + " needs a file name");
            }
            // Collected in a list, so that a repeated option adds a log; check and export both
            // take it.
            namedLogs.push_back(args[++i]);
        } else if (command == "export" && arg == kFrameLogOption) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return Usage(err, arg + " needs a file name");
            }
            frameLogs.push_back(args[++i]);
        } else {
            // Also reached by check with an option of export: "check a.bin --trials t.csv" ends
            // here, because those branches ask for the command too.
            return Usage(err, "unknown option \"" + arg + "\"");
        }
    }
    // Reached for example by "export --runs r.csv", where the one name was taken as the option's
    // value.
    if (files.empty()) {
        return Usage(err, "no results file given");
    }
    // check leaves here, so the rules below concern export alone.
    if (command == "check") {
        return RunCheck(files, namedLogs, out, err, content);
    }
    if (targets.trials.empty() && targets.runs.empty() && targets.provenance.empty() &&
        targets.bids.empty()) {
        return Usage(err, "export needs --trials, --runs, --provenance or --bids");
    }
    // Without this a named log would be ignored silently: "export a.bin --trials t.csv
    // --session-log l.csv" is refused.
    if (!namedLogs.empty() && targets.provenance.empty()) {
        return Usage(err, "export reads a session log only for --provenance");
    }
    if (targets.replace && targets.bids.empty()) {
        return Usage(err, "--replace goes with --bids");
    }
    // Frame logs serve two outputs, so either --trials or --bids is enough; --runs or --provenance
    // alone is not.
    if (!frameLogs.empty() && targets.trials.empty() && targets.bids.empty()) {
        return Usage(err, "export reads a frame log only for --trials or --bids");
    }
    // The refusals above all return before this call, so a bad command line ends before the export
    // has begun.
    return RunExport(files, targets, namedLogs, frameLogs, out, err, content);
}

}  // namespace results_tool
