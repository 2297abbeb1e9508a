#!/usr/bin/env bash
# Runs killed with SIGKILL under Wine with real input, and restarted in the same
# folder. First a run skipped through to its save leaves results.bin and results.txt
# and no checkpoint. Then the program is killed four times: while the laboratory
# number is being typed, on block 1's introduction, in the middle of block 2's trials
# (after block 1 was answered with real keys) and on block 1's instructions. Each
# kill leaves a whole checkpoint; the next start appends exactly its bytes to
# results-interrupted.bin and removes it, before the selector shows, and never
# touches results.bin or results.txt. A deliberate end (Ctrl+Alt+click) removes the
# checkpoint and writes nothing. maskface-results then says of each recovered run how
# far it got, and block 1's answers come back as the participant gave them. The
# folder's name has Greek letters, which the ANSI code page (1252) cannot write: the
# checkpoint and its lock work there as the results files do. Last, the timing check
# started beside a participant's checkpoint takes no lock and leaves it alone.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin killed_run

run="$WINE_TEST_DIR/kjøring-Ωμέγα"
kept="$WINE_TEST_DIR/kept"
mkdir -p "$run" "$kept"
checkpoint="$run/results-checkpoint.bin"
interrupted="$run/results-interrupted.bin"
record=18030

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

start_run() {
    wine_start "$WINE_BUILD/maskface.exe" "$run"
    wine_wait_window maskface.exe 30
    wine_wait_control Static "$screen_selector" 30
}

# Condition 2 chosen, laboratory LAB typed and block 1's title passed: its
# introduction shows.
begin_run() {
    wine_click_control Button 2
    wine_wait_control Edit ""
    wine_type "$1"
    wine_click_control Button "Gå videre"
    wine_click_control Button Fortsett 15
    wine_wait_control Static "$screen_practice_intro"
}

# Kills the program's Wine process at once, as a crash or a power cut would end it,
# and keeps the checkpoint it leaves as copy NAME.
kill_run() {
    local name="$1"
    # Quietly: the shell would report the killed job otherwise.
    {
        kill -KILL "$WINE_PID"
        wait "$WINE_PID" || true
    } 2>/dev/null
    WINE_PID=""
    kills=$((kills + 1))
    [ "$(size_of "$checkpoint")" -eq "$record" ] ||
        wine_fail "kill $name left a checkpoint of $(size_of "$checkpoint") bytes, not $record"
    cp "$checkpoint" "$kept/$name.bin"
    wine_log "killed $name: checkpoint of $record bytes kept"
}

# After a restart: the checkpoints kept so far, in order, are results-interrupted.bin
# byte for byte, no checkpoint is left, and the results files are as they were.
check_recovered() {
    local name
    for name in "$@"; do cat "$kept/$name.bin"; done >"$WINE_TEST_DIR/expected.bin"
    cmp -s "$WINE_TEST_DIR/expected.bin" "$interrupted" ||
        wine_fail "results-interrupted.bin ($(size_of "$interrupted") bytes) is not the $# checkpoints of the kills"
    if [ -e "$checkpoint" ] || [ -e "$run/results-checkpoint.tmp" ]; then
        wine_fail "a checkpoint is left after the recovery: $(ls -A "$run")"
    fi
    check_results_files
}

check_results_files() {
    sha256sum "$run/results.bin" "$run/results.txt" | cmp -s - "$kept/results.sha256" ||
        wine_fail "results.bin or results.txt changed"
}

# 1. A run that ends normally: every screen skipped up to the save.
start_run
wine_click_control Button 2
screen_skip_to_save
wine_wait_exit 30
[ "$WINE_EXIT" -eq 0 ] || wine_fail "the skipped run ended with exit code $WINE_EXIT"
left="$(cd "$run" && LC_ALL=C && echo *)"
[ "$left" = "results-sessions.csv results.bin results.txt" ] ||
    wine_fail "a run that ended normally left $left"
[ "$(size_of "$run/results.bin")" -eq "$record" ] || wine_fail "results.bin is not one record"
sha256sum "$run/results.bin" "$run/results.txt" >"$kept/results.sha256"
wine_log "a run saved normally leaves results.bin, results.txt and the session log only"
# The session log's line: the program's true version and the display of the Wine desktop.
version="$(wine "$WINE_BUILD/tools/maskface-results.exe" --version </dev/null 2>/dev/null |
    tr -d '\r')"
version="${version#maskface-results }"
[ -n "$version" ] || wine_fail "maskface-results --version printed nothing"
check_session_log() {
    local found
    found="$(python3 "$here/check_session_log.py" "$run/results-sessions.csv" "$version" "$@")" ||
        wine_fail "the session log does not describe the runs:"$'\n'"$found"$'\n'"$(cat "$run/results-sessions.csv")"
    wine_log "session log:"$'\n'"$found"
}
check_session_log saved:"$run/results.bin"

kills=0
# 2. Killed while the laboratory number is typed: the selector's answer is kept, the
# unfinished number is lost.
start_run
[ ! -e "$interrupted" ] || wine_fail "results-interrupted.bin made without an interrupted run"
wine_click_control Button 2
wine_wait_control Static "$screen_lab"
wine_type 48
wine_wait_control Edit 48 5
kill_run lab

# 3. Killed on block 1's introduction, before its button shows.
start_run
check_recovered lab
wine_screenshot killed-run-restarted
begin_run 485
kill_run intro

# 4. Block 1 answered with real keys, then killed in the middle of block 2's trials.
start_run
check_recovered lab intro
[ -e "$run/results-checkpoint.lock" ] || wine_fail "the run holds no lock in its folder"
begin_run 486
wine_click_control Button Fortsett 10
screen_dismiss_instructions "$screen_instructions_feedback"
log="$WINE_TEST_DIR/trials.jsonl"
python3 "$here/participant.py" --trials 16 --block 1 --feedback 1 --wrong 2,9 \
    --rt 350,450,550,400 --correction 450 --image-at 554,384 --res "$wine_repo/res" \
    --log "$log" || wine_fail "the participant gave up in block 1"
wine_wait_box Feedback 10
wine_key space
wine_wait_no_box 10
wine_click_control Button Fortsett 15
wine_wait_control Static "$screen_test_intro"
wine_click_control Button Fortsett 10
screen_dismiss_instructions "$screen_instructions_feedback"
python3 "$here/participant.py" --trials 5 --block 2 --feedback 1 --wrong "" \
    --rt 350,450 --correction 450 --image-at 554,384 --res "$wine_repo/res" \
    --log "$WINE_TEST_DIR/lost.jsonl" || wine_fail "the participant gave up in block 2"
kill_run block2

# 5. Killed on block 1's instructions.
start_run
check_recovered lab intro block2
begin_run 487
wine_click_control Button Fortsett 10
wine_wait_box Instruksjoner 15
kill_run instructions

# 6. Ended on purpose with Ctrl+Alt+click after the selector: no checkpoint stays,
# nothing is written.
start_run
check_recovered lab intro block2 instructions
wine_click_control Button 2
wine_wait_control Static "$screen_lab"
[ -e "$checkpoint" ] || wine_fail "no checkpoint after the selector"
wine_click 10 10 ctrl alt
wine_wait_exit 20
[ "$WINE_EXIT" -eq 0 ] || wine_fail "the deliberate end gave exit code $WINE_EXIT"
check_recovered lab intro block2 instructions
left="$(cd "$run" && LC_ALL=C && echo *)"
[ "$left" = "results-frames.csv results-interrupted.bin results-sessions.csv results.bin results.txt" ] ||
    wine_fail "after the deliberate end the folder holds $left"
# Block 1 of the run killed in block 2 wrote its rows at its end; the recovery
# found them there and added none.
frames="$(python3 "$here/check_frame_log.py" "$run/results-frames.csv" 1:16)" ||
    wine_fail "the frame log does not hold block 1's trials:"$'\n'"$frames"
wine_log "frame log: $frames"
wine_log "kills survived: $kills; results.bin and results.txt unchanged (0 bytes changed)"
# Each recovery appended its run's line, marked recovered, with what the record holds.
check_session_log saved:"$run/results.bin" recovered:"$interrupted"

# What maskface-results says of the recovered runs: how far each got, and no fault.
results_tool() { (cd "$run" && wine "$WINE_BUILD/tools/maskface-results.exe" "$@") </dev/null 2>&1 | tr -d '\r'; }
report="$(results_tool check results-interrupted.bin results.bin)" ||
    wine_fail "maskface-results check found a fault:"$'\n'"$report"
wine_log "maskface-results check:"$'\n'"$report"
expect_line() {
    grep -qF "$1" <<<"$report" || wine_fail "maskface-results does not say \"$1\":"$'\n'"$report"
}
expect_line 'run 1 at offset 0: condition 2, lab "", '
expect_line 'skipped screens 0, interrupted after screen 1 of 39 (condition selector): ok'
expect_line 'run 2 at offset 18030: condition 2, lab "485", '
expect_line 'interrupted after screen 3 of 39 (title screen of block 1): ok'
expect_line 'run 3 at offset 36060: condition 2, lab "486", '
expect_line 'blocks completed 1 of 12 (1 started), skipped screens 0, interrupted after screen 7 of 39 (introduction to block 2): ok'
expect_line 'run 4 at offset 54090: condition 2, lab "487", '
expect_line 'interrupted after screen 4 of 39 (introduction to block 1): ok'
expect_line 'results-interrupted.bin: 72120 bytes, whole records: 4, sound: 4, interrupted: 4'
expect_line 'results.bin: 18030 bytes, whole records: 1, sound: 1'
expect_line 'results-sessions.csv: session log, 5 lines, 5 joined to runs of the files given'
grep -q 'results.bin: run 1 .*interrupted' <<<"$report" &&
    wine_fail "the run that ended normally is marked interrupted"

# The answers recovered, against those the participant gave on the screens that had
# ended before each kill; those of the screen running at the kill are lost by design.
results_tool export results-interrupted.bin --trials trials.csv --runs runs.csv >/dev/null ||
    wine_fail "maskface-results export failed"
python3 - "$run/trials.csv" "$run/runs.csv" "$log" "$WINE_TEST_DIR/lost.jsonl" <<'PY' ||
import csv, json, sys
trials = list(csv.DictReader(open(sys.argv[1], encoding="utf-8")))
runs = list(csv.DictReader(open(sys.argv[2], encoding="utf-8")))
given = [json.loads(line) for line in open(sys.argv[3])]
lost = [json.loads(line) for line in open(sys.argv[4])]
faults = []

# The form answers of each run: the cell and what it must hold. A time cell holds
# the milliseconds on a screen that was answered.
answered = lambda cell: cell.isdigit() and int(cell) > 0
forms = [
    [("condition", "2")],
    [("condition", "2"), ("lab", "485"), ("title_1_time", answered)],
    [("condition", "2"), ("lab", "486"), ("title_1_time", answered), ("intro_1_time", answered),
     ("title_2_time", answered), ("intro_2_time", answered)],
    [("condition", "2"), ("lab", "487"), ("title_1_time", answered), ("intro_1_time", answered)],
]
marks = [("1", "1", "condition selector"), ("1", "3", "title screen of block 1"),
         ("1", "7", "introduction to block 2"), ("1", "4", "introduction to block 1")]
if len(runs) != len(forms):
    sys.exit("FAULT: runs.csv holds %d runs, not %d" % (len(runs), len(forms)))
formsRecovered = 0
for number, (row, expected, mark) in enumerate(zip(runs, forms, marks), 1):
    if (row["interrupted"], row["last_screen"], row["last_screen_name"]) != mark:
        faults.append("run %d is marked %s" % (number, (row["interrupted"], row["last_screen"],
                                                      row["last_screen_name"])))
    for cell, want in expected:
        if want(row[cell]) if callable(want) else row[cell] == want:
            formsRecovered += 1
        else:
            faults.append("run %d: %s is %r" % (number, cell, row[cell]))

# Block 1 of run 3, trial by trial: the first key and the correction.
block = {int(r["trial_position"]): r for r in trials
         if r["run"] == "3" and r["block_position"] == "1"}
trialsRecovered = 0
for trial in given:
    row = block.get(trial["pos"], {})
    first = trial["keys"][0]["key"].upper()
    corrected = len(trial["keys"]) > 1
    if (row.get("response") == first and row.get("first_rt")
            and bool(row.get("corrected_rt")) == corrected):
        trialsRecovered += 1
    else:
        faults.append("block 1, position %d: the participant pressed %s, the file holds %s"
                      % (trial["pos"], [k["key"] for k in trial["keys"]], row.get("response")))
if any(r["block_status"] != "not_reached" for r in trials
       if r["run"] == "3" and r["block_position"] != "1"):
    faults.append("a block after block 1 of run 3 is not marked not_reached")

formsGiven = sum(len(f) for f in forms)
print("answers recovered: %d of %d form answers, %d of %d trial answers of block 1; lost by "
      "design: the laboratory number typed at the first kill and %d trial answers of the "
      "block running at the third" % (formsRecovered, formsGiven, trialsRecovered, len(given),
                                      len(lost)))
for fault in faults:
    print("FAULT: " + fault)
sys.exit(1 if faults else 0)
PY
    wine_fail "the recovered answers do not match what the participant did"

# The same runs as a dataset for sharing, written by the Windows program: made in a
# folder beside the target and moved into place, then replaced the same way, keeping
# what the curator added in between (a folder with a file whose name has a letter
# outside the ANSI code page, linked into the new dataset, and the authors). The
# target's name has a Norwegian letter, as a lab's folders do.
shared="$run/delt ø"
for replace in "" --replace; do
    results_tool export results-interrupted.bin results.bin --bids "delt ø" $replace >/dev/null ||
        wine_fail "maskface-results export --bids \"delt ø\" $replace failed"
    if [ -z "$replace" ]; then
        mkdir "$shared/code"
        printf 'library(lme4)\n' >"$shared/code/analyse łódź.R"
        python3 - "$shared/dataset_description.json" <<'PY'
import json, sys
description = json.load(open(sys.argv[1], encoding="utf-8"))
description["Authors"] = ["Kari Nordmann"]
json.dump(description, open(sys.argv[1], "w", encoding="utf-8"), ensure_ascii=False)
PY
    fi
done
left="$(cd "$run" && find . -maxdepth 1 -name 'delt*' | sort | tr '\n' ' ')"
[ "$left" = "./delt ø " ] || wine_fail "beside the dataset the folder holds $left"
[ "$(cat "$shared/code/analyse łódź.R" 2>/dev/null)" = "library(lme4)" ] ||
    wine_fail "the replace did not keep the curator's code/: $(ls -R "$shared" | head -20)"
grep -q '"Kari Nordmann"' "$shared/dataset_description.json" ||
    wine_fail "the replace did not keep the authors: $(cat "$shared/dataset_description.json")"
grep -q '"Name": "maskface-results"' "$shared/dataset_description.json" ||
    wine_fail "the dataset does not name maskface-results"
# The runs' lab numbers as labels (the lab number the last column); the run killed
# before its number is a participant of its own, labelled from its start.
for participant in 'sub-485\t.*\t485' 'sub-486\t.*\t486' 'sub-487\t.*\t487' \
    'sub-nolab[0-9a-f]{8}\t.*\tn/a'; do
    grep -qP "^$participant\$" "$shared/participants.tsv" ||
        wine_fail "participants.tsv has no row $participant:"$'\n'"$(cat "$shared/participants.tsv")"
done
# The files in a folder whose name has that letter and letters outside the ANSI
# code page too (the tool's manifest makes its code page UTF-8), named from outside
# it: the session log beside results.bin is found and joined, and the export writes
# its CSV file and the codebook beside it.
mkdir "$run/kopi ø łódź"
cp "$run/results.bin" "$run/results-sessions.csv" "$run/kopi ø łódź/"
said="$(results_tool check "kopi ø łódź/results.bin")" ||
    wine_fail "maskface-results check \"kopi ø łódź/results.bin\" failed:"$'\n'"$said"
grep -qE ': session log, [0-9]+ lines?, [1-9][0-9]* joined to runs' <<<"$said" ||
    wine_fail "the session log beside \"kopi ø łódź/results.bin\" was not joined:"$'\n'"$said"
said="$(results_tool export "kopi ø łódź/results.bin" --runs "kopi ø łódź/runs.csv")" ||
    wine_fail "maskface-results export --runs \"kopi ø łódź/runs.csv\" failed:"$'\n'"$said"
[ -s "$run/kopi ø łódź/runs.csv" ] && [ -s "$run/kopi ø łódź/codebook.json" ] ||
    wine_fail "the export did not write runs.csv and codebook.json into \"kopi ø łódź\": $(ls "$run/kopi ø łódź")"
validator="${MASKFACE_BIDS_VALIDATOR:-/opt/maskface-bids-validator/node_modules/.bin/bids-validator}"
if command -v node >/dev/null && [ -x "$validator" ]; then
    "$validator" --json "$shared" 2>/dev/null | python3 -c '
import json, sys
errors = json.load(sys.stdin)["issues"]["errors"]
for e in errors:
    print("FAULT: %s: %s" % (e["key"], e["reason"]))
sys.exit(1 if errors else 0)' || wine_fail "bids-validator found errors in the dataset"
    wine_log "bids-validator: no error in the dataset the Windows program wrote"
else
    wine_log "bids-validator is not installed: the dataset was not validated"
fi

# 7. The timing check runs no participant: started in a folder with a participant's
# checkpoint, it takes no lock and neither recovers nor changes the checkpoint.
check_dir="$WINE_TEST_DIR/timing-check"
mkdir -p "$check_dir"
cp "$kept/intro.bin" "$check_dir/results-checkpoint.bin"
wine_start "$WINE_BUILD/tools/timingcheck/maskface-timingcheck.exe" "$check_dir"
wine_wait_window maskface-timingcheck.exe 30
left="$(cd "$check_dir" && echo *)"
[ "$left" = "results-checkpoint.bin" ] || wine_fail "the timing check's folder holds $left"
cmp -s "$kept/intro.bin" "$check_dir/results-checkpoint.bin" ||
    wine_fail "the timing check changed the participant's checkpoint"
{
    kill -KILL "$WINE_PID"
    wait "$WINE_PID" || true
} 2>/dev/null
WINE_PID=""
wine_log "the timing check took no lock and left the participant's checkpoint alone"
