#!/usr/bin/env bash
# Event codes under Wine: COM7 of the Wine prefix is a pseudo-terminal (Wine maps the
# COM ports through $WINEPREFIX/dosdevices/comN), read by a stand-in trigger interface
# that logs each byte. maskface.exe with --trigger-port COM7 runs block 1 of condition 1
# with real X keys: the block's code comes once, first, and each trial sends one prompt
# code and then one first-response code, in order, with its stream's codes between and
# the response's code matching the key pressed. Before that, a port that Wine has not
# got is refused with the box and exit code 1, nothing written.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin trigger_port

codes="$WINE_TEST_DIR/codes.log"
python3 "$here/trigger_interface.py" "$WINEPREFIX" 7 "$codes" >"$WINE_TEST_DIR/terminal" &
interface=$!
trap 'kill "$interface" 2>/dev/null; rm -f "$WINEPREFIX/dosdevices/com7"; wine_cleanup' EXIT
wine_poll 10 test -s "$WINE_TEST_DIR/terminal" || wine_fail "the trigger interface did not start"
wine_log "COM7 is $(cat "$WINE_TEST_DIR/terminal")"

run="$WINE_TEST_DIR/run"
mkdir -p "$run"

# A port the system does not have.
wine_start "$WINE_BUILD/maskface.exe" "$run" --trigger-port COM201
box_shown() {
    wine_alive_or_fail "the trigger port's box"
    WINE_PROBE="$(wine "$WINE_BUILD/tests/maskface-probe.exe" box maskface \
        </dev/null 2>/dev/null | tr -d '\r')" || return 1
    [ -n "$WINE_PROBE" ]
}
wine_poll 30 box_shown || wine_fail "no box \"maskface\" for the missing port within 30 s"
text="$(awk -F'\t' '$1 == "boxitem" && tolower($3) == "static" && $11 != "" { print $11; exit }' \
    <<<"$WINE_PROBE")"
wine_log "box: ${text//\\n/ }"
[[ "$text" == *"Triggerporten COM201 kan ikke åpnes"* ]] || wine_fail "the box reads \"$text\""
wine_screenshot trigger-port-missing
wine_key Return
wine_wait_exit 15
[ "$WINE_EXIT" -eq 1 ] || wine_fail "maskface ended with exit code $WINE_EXIT, not 1"
[ -z "$(ls -A "$run")" ] || wine_fail "the refused run wrote: $(ls -A "$run")"

# The port there: block 1, every key right the first time.
wine_start "$WINE_BUILD/maskface.exe" "$run" --trigger-port COM7
wine_wait_window maskface.exe 30
screen_reach_first_block trigger-instructions
trials="$WINE_TEST_DIR/trials.jsonl"
python3 "$here/participant.py" --trials 16 --block 1 --feedback 1 --wrong "" \
    --rt 400,500 --correction 500 --image-at 554,384 --res "$WINE_BUILD/stimuli" \
    --log "$trials" --shots "$WINE_SHOTS/trigger-trial" || wine_fail "the participant gave up"
wine_wait_box Feedback 10
wine_key space
wine_wait_no_box 10
wine_wait_control Static "Blokk 2 av 12" 10
wine_end_unsaved "$run"

python3 - "$codes" "$trials" <<'PY' || wine_fail "the codes do not follow the block"
import json, sys
codes = [int(line.split()[0]) for line in open(sys.argv[1])]
keys = [t["keys"][0]["key"] for t in map(json.loads, open(sys.argv[2]))]
print("codes:", " ".join(map(str, codes)), file=sys.stderr)
faults = []
if codes[:1] != [101] or codes.count(101) != 1:
    faults.append("block 1's code 101 is not sent once, first")
prompts = [c for c in codes if c in (21, 22, 23)]
responses = [c for c in codes if c in (31, 32)]
if len(prompts) != 16 or len(responses) != 16:
    faults.append("%d prompt codes and %d first-response codes for 16 trials"
                  % (len(prompts), len(responses)))
# Each trial: the "+", its stream, its prompt, its key; then the next trial.
trial = []
for code in codes[1:]:
    trial.append(code)
    if code in (31, 32):
        if trial[0] != 1 or trial[-2] not in (21, 22, 23) or trial.count(2) != 11 or \
                any(c not in (1, 2, 3) for c in trial[1:-2]):
            faults.append("trial codes %s" % trial)
        trial = []
want = [31 + ("dk".index(k)) for k in keys]
if responses != want:
    faults.append("response codes %s for the keys %s" % (responses, keys))
for fault in faults:
    print("FAULT: " + fault)
sys.exit(1 if faults else 0)
PY
wine_log "block 1: its code once, then 16 trials of a prompt code and a first-response code"
