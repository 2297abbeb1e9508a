#!/usr/bin/env bash
# analysis/mixed_models.R on simulated participants with known effects: their
# runs written by maskface-study-runs, exported by maskface-results (every run
# twice, as two copies of the same file, so that the copy rule must hold), the
# report's summary beside them for its exclusions; check_models.R then reads
# models.csv against what the simulation planted and the report counted. Then
# the edges: one participant, two participants (cells empty or with one
# participant), the practice blocks left out, no spread, and input that is
# not an export.
#   mixed_models_test.sh RESULTS_TOOL STUDY_RUNS SCRIPT WORK PAGE
# Exit code 77 (skipped) without Rscript or the R packages the script needs.
set -euo pipefail
results_tool="$1"
study_runs="$2"
script="$3"
work="$4"
readme="$5"
checker="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check_models.R"

if ! command -v Rscript >/dev/null; then
    echo "Rscript is not installed (scripts/install-deps.sh installs r-base-core); skipped"
    exit 77
fi
for package in lme4 lmerTest emmeans; do
    if ! Rscript -e "quit(status = if (requireNamespace('$package', quietly = TRUE)) 0 else 1)"; then
        echo "the R package $package is not installed (scripts/install-deps.sh installs it); skipped"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work"
cd "$work"

# Sixty participants, ten conditions' worth: every tenth interrupted after its
# sixth block, every 25th below the accuracy minimum, each with a speed of
# their own.
"$study_runs" 60 study.bin --speed-spread 60 --priming-spread 40 --low-accuracy-every 25
mkdir copies
cp study.bin copies/study.bin
status=0
"$results_tool" export study.bin copies/study.bin --all-copies --trials trials.csv --runs runs.csv \
    >export.txt 2>&1 || status=$?
[ "$status" -eq 3 ] || { echo "export gave status $status, not 3 (copies set aside)"; exit 1; }
"$results_tool" report study.bin --out report.html --summary summary.csv >/dev/null
Rscript "$script" trials.csv models.csv
Rscript "$checker" known models.csv summary.csv "$readme"

# One participant, then two (conditions 1 and 2: 80 ms faces of the same
# relation only, each 40 ms relation in one participant).
for runs in 1 2; do
    mkdir "edge-$runs"
    "$study_runs" "$runs" "edge-$runs/results.bin" --speed-spread 60
    "$results_tool" export "edge-$runs/results.bin" --trials "edge-$runs/trials.csv" \
        --runs "edge-$runs/runs.csv" >/dev/null
    Rscript "$script" "edge-$runs/trials.csv" "edge-$runs/models.csv"
    Rscript "$checker" "edge-$runs" "edge-$runs/models.csv"
done

# Twelve participants: without the practice blocks, which hold every 80 ms
# face; then with every reaction time the same.
mkdir twelve
"$study_runs" 12 twelve/results.bin --speed-spread 60
"$results_tool" export twelve/results.bin --trials twelve/trials.csv --runs twelve/runs.csv \
    >/dev/null
Rscript "$script" twelve/trials.csv twelve/practice.csv --no-practice
Rscript "$checker" no-practice twelve/practice.csv
mkdir same
cp twelve/runs.csv same/runs.csv
Rscript -e 'trials <- read.csv("twelve/trials.csv", colClasses = "character", check.names = FALSE)
trials$first_rt[trials$first_rt != ""] <- "500"
write.csv(trials, "same/trials.csv", row.names = FALSE)'
Rscript "$script" same/trials.csv same/models.csv
Rscript "$checker" no-spread same/models.csv

# Not an export's trials: a clear error, status 2, nothing written.
status=0
Rscript "$script" runs.csv wrong.csv 2>wrong.txt || status=$?
[ "$status" -eq 2 ] || { echo "runs.csv as trials.csv gave status $status, not 2"; exit 1; }
grep -q "lacks the columns" wrong.txt || { echo "no clear error for runs.csv:"; cat wrong.txt; exit 1; }
[ ! -e wrong.csv ] || { echo "wrong.csv was written"; exit 1; }
echo "mixed models: all checks passed"
