/*
 * Turns the records of results files into CSV text and a list of runs for a BIDS dataset, then
 * writes whichever outputs were asked for. The output paths are checked first, then the copies of
 * runs are sorted out across the files, and a second pass over each file builds the rows. Rows
 * gather in strings and are written after the last file has been read. Damaged input is reported
 * and remembered for the exit status while the export goes on.
 */
#include "export/export_command.h"

#include "check/check_lines.h"
#include "common/exit_status.h"
#include "common/output_guard.h"
#include "common/path_names.h"
#include "common/tool_output.h"
#include "export/bids_export.h"
#include "export/codebook.h"
#include "export/csv_export.h"
#include "reading/frame_log_reader.h"
#include "reading/run_copies.h"
#include "reading/session_log_reader.h"

namespace results_tool {

namespace {

// codebook.json in the folder of each CSV file written, once per folder.
std::vector<std::string> CodebookPaths(const std::vector<std::string>& outputs) {
    // Outputs in a/t.csv, a/r.csv and b/p.csv give two paths, a/codebook.json and b/codebook.json.
    // A bare t.csv has an empty parent, so its codebook is named without a folder too.
    std::vector<std::string> paths;
    for (const std::string& output : outputs) {
        if (output.empty()) {
            continue;
        }
        const std::string path = NameOfPath(PathOfName(output).parent_path() / "codebook.json");
        bool known = false;
        for (const std::string& other : paths) {
            // Either test is enough: the same file reached by two names, or two names with an
            // equal parent folder.
            known = known || SameFile(other, path) ||
                    PathOfName(other).parent_path() == PathOfName(path).parent_path();
        }
        if (!known) {
            paths.push_back(path);
        }
    }
    return paths;
}

}  // namespace

int RunExport(const std::vector<std::string>& files, const ExportTargets& targets,
              const std::vector<std::string>& namedLogs, const std::vector<std::string>& frameLogs,
              std::ostream& out, std::ostream& err, const ResultsContent& content) {
    const std::string& trialsPath = targets.trials;
    const std::string& runsPath = targets.runs;
    const std::string& provenancePath = targets.provenance;
    const bool allCopies = targets.allCopies;
    const std::vector<std::string> codebooks =
        CodebookPaths({trialsPath, runsPath, provenancePath});
    // The guard has to know the inputs and the outputs before it is asked. The codebook paths are
    // derived, not named by an option, so they are registered as well. A refusal returns before an
    // output is written.
    OutputGuard guard = GuardOfReads(files, namedLogs, frameLogs);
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

    // Ends up in the exit status only; setting it does not stop the export.
    bool damaged = false;
    // Whether a copy is set aside can depend on a record in a later file, so the verdicts are
    // settled before the first row is built.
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
    // The headers are made after the copy column has been added, so that they match the rows.
    std::string trials = CsvHeader(trialColumns);
    std::string runs = CsvHeader(runColumns);
    SessionLogs logs;
    if (!provenancePath.empty()) {
        logs = ReadSessionLogs(files, namedLogs, err, damaged);
    }
    // The frame log's rows join the trials, in trials.csv and the dataset.
    FrameLogs frames;
    if (!trialsPath.empty() || !targets.bids.empty()) {
        frames = ReadFrameLogs(files, frameLogs, err, damaged);
    }
    const std::vector<Column<ProvenanceRow>> provenanceColumns = ProvenanceColumns();
    std::string provenance = CsvHeader(provenanceColumns);
    std::vector<BidsRun> bidsRuns;
    for (size_t file = 0; file < files.size(); ++file) {
        const std::string& path = files[file];
        uint64_t exported = 0;
        const FileReport report = ReadResultsFile(path, [&](const FileRecord& record) {
            RecordCheck check = CheckRecord(record.record, content);
            // The verdict is looked up by the file's index, so this loop must go through the same
            // list, in the same order, as was given to Find.
            const CopyVerdict& copy = copies.Of(file, record.run);
            // Must come before the test below, so that problems of the copies are reported and
            // counted as damage too.
            AddCopyProblems(copy, check);
            if (!check.problems.empty()) {
                damaged = true;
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
            // A record with problems or one set aside has its own message, so this one is kept for
            // the rest.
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
                // Leaves the callback for this record; the file's other records still follow.
                return;
            }
            // Counted before the return below, and without the copies set aside. Of two recognised
            // records with one set aside, allCopies adds 2 to exported and 1 to counted; without
            // it both grow by 1.
            counted += copy.setAside ? 0 : 1;
            if (copy.setAside && !allCopies) {
                return;
            }
            // Must be set before the rows are built, since the cells of the copy column are read
            // through it.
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
                // The run keeps a pointer to frames, which must therefore stay in place until the
                // dataset is written.
                bidsRuns.push_back({path, record, check, &frames});
            }
            ++exported;
        });
        ReportFileFault(report, err, damaged);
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
        // The write stands before && so that it is still tried after an earlier output failed; the
        // other order would skip it.
        written = WriteWhole(trialsPath, trials, err) && written;
    }
    if (!runsPath.empty()) {
        written = WriteWhole(runsPath, runs, err) && written;
    }
    if (!provenancePath.empty()) {
        written = WriteWhole(provenancePath, provenance, err) && written;
    }
    // Given allCopies so that the codebook agrees with the columns written. Each folder gets the
    // same text; with the dataset alone asked for, the list of paths is empty and none is written
    // here.
    const std::string codebook =
        CodebookJson(ExportCodebook(content, allCopies), ToolNameAndVersion());
    for (const std::string& path : codebooks) {
        written = WriteWhole(path, codebook, err) && written;
    }
    // A failed write takes precedence over damaged input in the exit status.
    if (!written) {
        return kUsageOrOutput;
    }
    return InputStatus(damaged, copies.SetAsideCount());
}

}  // namespace results_tool
