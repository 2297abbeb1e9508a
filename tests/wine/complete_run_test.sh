#!/usr/bin/env bash
# A complete run of condition 2 of the participant build under Wine, by a scripted
# participant with real X input: the selector, lab "485", every title and
# introduction, the twelve trial blocks answered with "d" and "k" (a wrong first key
# on a few trials of the feedback blocks, then the right one), "Kvinne",
# "Høyrehendt", age "34" and "Fullfør". The program then saves and ends by itself
# with exit code 0, and its results files are checked against what the participant
# did (check_results.py); no checkpoint is left beside them. About 17 minutes: 272
# trials of about 3.5 s.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin complete_run

condition=2
run="$WINE_TEST_DIR/run"
mkdir -p "$run"
trials="$WINE_TEST_DIR/trials.jsonl"
feedback="$WINE_TEST_DIR/feedback.txt"
: >"$trials"
: >"$feedback"
wine_start "$WINE_BUILD/maskface.exe" "$run"
wine_wait_window maskface.exe 30

wine_wait_control Button "$condition"
wine_screenshot run-choice
wine_click_control Button "$condition"
wine_wait_control Edit ""
wine_type 485
wine_wait_control Button "Gå videre" 5
wine_screenshot run-entry
wine_click_control Button "Gå videre"

for k in $(seq 1 12); do
    wine_wait_control Static "Blokk $k av 12" 15
    wine_click_control Button Fortsett 5
    ((k == 1)) && wine_screenshot run-title
    if ((k <= 8)); then
        wine_wait_control Static "$(screen_intro_text "$k")"
        wine_click_control Button Fortsett 10
        ((k == 1)) && wine_screenshot run-message
    fi
    shots=""
    case "$k" in
        1) shots="run-block1" ;;
        9) shots="run-block9" ;;
    esac
    if ((k <= 8)); then
        screen_dismiss_instructions "$screen_instructions_feedback" "${shots:+${shots}-instructions}"
        fb=1 wrong="3,10"
    else
        screen_dismiss_instructions "$screen_instructions_guess" "${shots:+${shots}-instructions}"
        fb=0 wrong=""
    fi
    n=24
    ((k == 1 || k == 5)) && n=16
    wine_log "block $k: $n trials"
    python3 "$here/participant.py" --trials "$n" --block "$k" --feedback "$fb" \
        --wrong "$wrong" --rt 300,450,600,380,520 --correction 450 --image-at 554,384 \
        --res "$WINE_BUILD/stimuli" --log "$trials" --shots "${shots:+$WINE_SHOTS/$shots}" ||
        wine_fail "the participant gave up in block $k"
    wine_wait_box Feedback 10
    printf '%s\t%s\n' "$k" "$WINE_BOX_TEXT" >>"$feedback"
    wine_log "block $k: ${WINE_BOX_TEXT//\\n/ }"
    [ -n "$shots" ] && wine_screenshot "${shots}-feedback"
    wine_key space
    wine_wait_no_box 10
done

wine_wait_control Static "$screen_demography"
wine_click_control Button "Gå videre" 10
wine_click_control Button Kvinne
wine_wait_control Button "Høyrehendt"
wine_screenshot run-handedness
wine_click_control Button "Høyrehendt"
wine_wait_control Static "$screen_age"
wine_type 34
wine_click_control Button "Gå videre" 5
wine_wait_control Static "$screen_goodbye"
wine_wait_control Button "Fullfør" 10
wine_screenshot run-goodbye
wine_click_control Button "Fullfør"

wine_wait_exit 30
[ "$WINE_EXIT" -eq 0 ] || wine_fail "maskface ended with exit code $WINE_EXIT"
wine_log "saved and ended by itself with exit code 0"
# Its two results files, the frame log and the session log, nothing else: no
# checkpoint is left, and nothing was recovered into results-interrupted.bin.
left="$(cd "$run" && LC_ALL=C && echo *)"
[ "$left" = "results-frames.csv results-sessions.csv results.bin results.txt" ] ||
    wine_fail "the run left the files $left"
# One row per trial of every block.
frames="$(python3 "$here/check_frame_log.py" "$run/results-frames.csv" \
    1:16 2:24 3:24 4:24 5:16 6:24 7:24 8:24 9:24 10:24 11:24 12:24)" ||
    wine_fail "the frame log does not hold the run's trials:"$'\n'"$frames"
wine_log "frame log: $frames"
# Kept beside the screenshots, to look at after the test.
kept="$WINE_BUILD/complete-run"
rm -rf "$kept"
mkdir -p "$kept"
cp "$run"/results.* "$trials" "$feedback" "$kept/" 2>/dev/null || true
python3 "$here/check_results.py" "$run" --condition "$condition" --lab 485 --age 34 \
    --gender 1 --handedness 2 --trials "$trials" --feedback "$feedback" >&2 ||
    wine_fail "the results files do not match what the participant did"
