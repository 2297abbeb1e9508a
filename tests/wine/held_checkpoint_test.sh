#!/usr/bin/env bash
# A checkpoint held by another program under Wine, with real input: a small holder
# opens results-checkpoint.bin as a virus scanner does (others may read and write
# it, not delete or replace it) once the selector has ended, and keeps it open while
# every later screen is skipped up to the save. The run is saved to results.bin and
# results.txt as usual; its later checkpoints, which cannot replace the held one, go
# under the second name, which the save removes. The next start, with the holder
# gone, finds the held checkpoint in results.bin as an earlier state of the saved
# run: results-interrupted.bin stays absent, no checkpoint is left, the session log
# has the run's one line, and maskface-results check finds no copy to set aside.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin held_checkpoint

run="$WINE_TEST_DIR/run"
mkdir -p "$run"
checkpoint="$run/results-checkpoint.bin"
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

wine_start "$WINE_BUILD/maskface.exe" "$run"
wine_wait_window maskface.exe 30
wine_wait_control Static "$screen_selector" 30
wine_click_control Button 2
wine_wait_control Static "$screen_lab"
wine_poll 10 test -s "$checkpoint" || wine_fail "no checkpoint after the selector"
cp "$checkpoint" "$WINE_TEST_DIR/held.bin"

holder_log="$WINE_TEST_DIR/holder.log"
(cd "$run" && exec wine "$WINE_BUILD/tests/maskface-hold-file.exe" results-checkpoint.bin) \
    </dev/null >"$holder_log" 2>&1 &
holder=$!
wine_poll 20 grep -q "^holding" "$holder_log" ||
    wine_fail "the holder does not hold the checkpoint: $(cat "$holder_log")"
wine_log "the checkpoint is held from the laboratory number on"

screen_skip_to_save
wine_wait_exit 30
[ "$WINE_EXIT" -eq 0 ] || wine_fail "the run ended with exit code $WINE_EXIT"
cmp -s "$checkpoint" "$WINE_TEST_DIR/held.bin" ||
    wine_fail "the held checkpoint was replaced; the holder did not hold it as a scanner does"
[ "$(size_of "$run/results.bin")" -eq 18030 ] || wine_fail "results.bin is not one record"
[ ! -e "$run/results-checkpoint-2.bin" ] || wine_fail "the save left the second checkpoint"
wine_log "saved; the held checkpoint stays at the selector's state: $(cd "$run" && LC_ALL=C && echo *)"
{
    kill -KILL "$holder"
    wait "$holder" || true
} 2>/dev/null

# The next start, the holder gone.
wine_start "$WINE_BUILD/maskface.exe" "$run"
wine_wait_window maskface.exe 30
wine_wait_control Static "$screen_selector" 30
[ ! -e "$run/results-interrupted.bin" ] ||
    wine_fail "the saved run was appended to results-interrupted.bin as well"
[ ! -e "$checkpoint" ] || wine_fail "the held checkpoint is left after the recovery"
[ "$(size_of "$run/results.bin")" -eq 18030 ] || wine_fail "results.bin changed"
wine_click 10 10 ctrl alt
wine_wait_exit 20
lines="$(grep -c '^\(saved\|recovered\),' "$run/results-sessions.csv" || true)"
[ "$lines" -eq 1 ] || wine_fail "the session log has $lines lines:"$'\n'"$(cat "$run/results-sessions.csv")"
said="$(cd "$run" && wine "$WINE_BUILD/tools/maskface-results.exe" check results.bin </dev/null 2>&1 |
    tr -d '\r')" || wine_fail "maskface-results check:"$'\n'"$said"
grep -q '1 run, each counted once; 0 copies set aside' <<<"$said" ||
    wine_fail "maskface-results check:"$'\n'"$said"
wine_log "the run stands once, with one line in the session log"
