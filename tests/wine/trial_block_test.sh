#!/usr/bin/env bash
# The first trial block of condition 1 with real X input: the instructions dismissed
# with the space bar, then sixteen trials answered with real "d" and "k" keys by a
# participant that sees the screen only through screenshots. It tells the happy prompt
# from the angry one by comparing the image area with the stimulus bitmaps, presses a
# wrong key first on three trials (the red X must show and the prompt stay until the
# right key), and checks the feedback box against what it did.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin trial_block

run="$WINE_TEST_DIR/run"
mkdir -p "$run"
wine_start "$WINE_BUILD/maskface.exe" "$run"
wine_wait_window maskface.exe 30

screen_reach_first_block trial-instructions

# The image area: 171x256, centred in the 1024x768 design area, itself centred on the
# 1280x1024 screen at 96 dpi, so at (128 + (1024 - 171) / 2, 128 + (768 - 256) / 2).
wine_probe
image="$(awk -F'\t' '$1 == "control" && $9 - $7 == 171 && $10 - $8 == 256 { print $7, $8 }' \
    <<<"$WINE_PROBE")"
[ "$image" = "554 384" ] || wine_fail "the image area is at \"$image\", not at 554 384"
wine_wait_control Static "$screen_left_right_label" 1

log="$WINE_TEST_DIR/trials.jsonl"
wrong=2,7,11
python3 "$here/participant.py" --trials 16 --block 1 --feedback 1 --wrong "$wrong" \
    --rt 350,450,550,400 --correction 500 --image-at 554,384 --res "$WINE_BUILD/stimuli" \
    --log "$log" --shots "$WINE_SHOTS/trial" || wine_fail "the participant gave up"

wine_wait_box Feedback 10
wine_screenshot trial-feedback
# 13 of 16 first keys right: 81 %. The mean is that of the closing keys, from each
# prompt's onset, which lies between the start of the participant's last screenshot
# without the prompt and the end of its first with it; each key reached X between
# the start and the end of its xdotool. The mean lies between the earliest keys from
# the latest onsets and the latest keys from the earliest onsets (slack as in
# check_results.py: 5 ms earlier, 50 ms later).
# A prompt caught by the trial's first screenshot bounds nothing later (99999).
means="$(python3 - "$log" <<'PY'
import json, sys
trials = [json.loads(line) for line in open(sys.argv[1])]
def mean(key, start):
    if any(t[start] is None for t in trials):
        return 99999
    return round(sum(t["keys"][-1][key] - t[start] for t in trials) / len(trials))
print(mean("k0", "grabAfter"), mean("k1", "previousGrabBefore"))
PY
)"
read -r shortestMean longestMean <<<"$means"
[[ "$WINE_BOX_TEXT" =~ ^Korrekt:\ 81%\\nGjennomsnittlig\ responstid:\ ([0-9]+)\ millisekunder$ ]] ||
    wine_fail "the feedback reads \"$WINE_BOX_TEXT\""
mean="${BASH_REMATCH[1]}"
((mean >= shortestMean - 5 && mean <= longestMean + 50)) ||
    wine_fail "mean reaction time $mean ms; the participant measured $shortestMean to $longestMean ms"
wine_log "feedback: 81 %, mean $mean ms (the participant's own: $shortestMean to $longestMean ms)"
wine_key space
wine_wait_no_box 10
wine_wait_control Static "Blokk 2 av 12" 10

wine_click 10 10 ctrl alt
wine_wait_exit 20
[ "$WINE_EXIT" -eq 0 ] || wine_fail "maskface ended with exit code $WINE_EXIT"
# Ended at once: nothing saved, but the frame log took block 1's rows at its end.
left="$(ls -A "$run")"
[ "$left" = results-frames.csv ] || wine_fail "the run left \"$left\", not the frame log alone"
rows="$(awk -F, 'NR > 1 && $5 == 1' "$run/results-frames.csv" | wc -l)"
[ "$rows" -eq 16 ] || wine_fail "the frame log holds $rows rows of block 1, not 16"
