#!/usr/bin/env bash
# The Windows results tool never writes over a lab's raw files, which Windows
# finds under any case of their names: a dataset folder named in another case
# than the folder that holds the inputs, an output that is an input or a session
# log in another case, two outputs that differ only in case, and names the
# system reads as a program's file (a trailing dot). Each command is refused with
# exit 2, and every file stays as it was, byte for byte.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
wine_test_begin results_guard

lab="$WINE_TEST_DIR/lab"
mkdir -p "$lab/Shared" "$lab/Other" "$lab/out"
head -c 18030 /dev/urandom >"$lab/Other/results.bin"
head -c 18030 /dev/urandom >"$lab/Shared/results.bin"
head -c 144240 /dev/urandom >"$lab/Shared/results-interrupted.bin"
head -c 18030 /dev/urandom >"$lab/Shared/copy.dat"
printf 'recorded,start_tick,local_time,lab\r\n' >"$lab/Shared/results-sessions.csv"
printf 'run block\r\n' >"$lab/Shared/results.txt"
# An earlier dataset of this tool in the same folder as the raw files.
printf '{\n  "GeneratedBy": [\n    {\n      "Name": "maskface-results"\n    }\n  ]\n}\n' \
    >"$lab/Shared/dataset_description.json"

snapshot() { (cd "$lab" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
before="$(snapshot)"

refused() {
    local said status=0
    said="$(cd "$lab" && wine "$WINE_BUILD/tools/maskface-results.exe" "$@" </dev/null 2>&1 |
        tr -d '\r')" || status=$?
    # wine passes the program's exit code on.
    [ "$status" -eq 2 ] || wine_fail "maskface-results $* exited $status, not 2:"$'\n'"$said"
    grep -q "; nothing written$" <<<"$said" ||
        wine_fail "maskface-results $* does not say nothing was written:"$'\n'"$said"
    [ "$(snapshot)" = "$before" ] || wine_fail "maskface-results $* changed the files:"$'\n'"$(snapshot)"
    wine_log "refused: maskface-results $*: $(grep 'nothing written' <<<"$said")"
}

refused export 'Shared\results.bin' 'Shared\results-interrupted.bin' --bids shared --replace
refused export 'Other\results.bin' --bids SHARED --replace --provenance 'out\p.csv' \
    --session-log 'Shared\results-sessions.csv'
refused export 'Shared\copy.dat' --runs 'shared\COPY.DAT'
refused export 'Shared\copy.dat' --runs 'SHARED\Results-Sessions.Csv'
refused export 'Shared\copy.dat' --runs 'out\results.bin.'
refused export 'Shared\copy.dat' --runs 'out\runs.csv' --trials 'OUT\RUNS.CSV'
refused report 'Shared\copy.dat' --out 'out\page.html' --summary 'shared\results.txt'
[ -z "$(ls -A "$lab/out")" ] || wine_fail "out holds $(ls -A "$lab/out")"
wine_log "every command refused, every file as it was"
