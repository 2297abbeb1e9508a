#!/usr/bin/env bash
# Saving when "results.bin" cannot be created where the program was started, under
# Wine with real input: a folder of that name stands in its way. Every screen is
# skipped by Ctrl+click up to the save step; then the stop box shows the system's
# text for the failed open, Cancel in the folder chooser brings the box back, and a
# folder chosen in the chooser's tree receives both files, whole, and the session
# log. Nothing is written where the program started.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin recovery

run="$WINE_TEST_DIR/run"
chosen="$WINE_TEST_DIR/chosen"
mkdir -p "$run/results.bin" "$chosen"
wine_start "$WINE_BUILD/maskface.exe" "$run"
wine_wait_window maskface.exe 30

wine_click_control Button 1
screen_skip_to_save

# The failed open: the system's text in a stop box with the default caption.
wine_wait_box Error 15
[ -n "$WINE_BOX_TEXT" ] || wine_fail "the stop box shows no reason"
wine_log "the open failed: \"$WINE_BOX_TEXT\""
wine_screenshot recovery-error
wine_key Return

# Cancel leaves no folder to change to: the box comes back with that failure's text.
wine_wait_box "Browse for Folder" 15
wine_screenshot recovery-chooser
wine_key Escape
wine_wait_box Error 15
wine_log "after Cancel: \"$WINE_BOX_TEXT\""
wine_key Return
wine_wait_box "Browse for Folder" 15

# The probe's "tree" mode: the text of the chooser tree's selected item.
tree_selection() { wine "$WINE_BUILD/tests/maskface-probe.exe" tree </dev/null 2>/dev/null | tr -d '\r'; }
tree_selected() {
    wine_alive_or_fail "the chooser to select \"$1\""
    [ "$(tree_selection)" = "$1" ]
}

# Down the tree with the keyboard: Wine's shell shows the Unix root as "/" under the
# Desktop; each folder is reached by typing its name, after Right opens its parent.
read -r left top right bottom <<<"$(awk -F'\t' '$1 == "boxitem" && $3 == "SysTreeView32" \
    { print $7, $8, $9, $10 }' <<<"$WINE_PROBE")"
[ -n "$left" ] || wine_fail "the chooser has no folder tree:"$'\n'"$WINE_PROBE"
# A click on the tree's empty lower part gives it the focus without choosing.
wine_click $(((left + right) / 2)) $((bottom - 10))
wine_key Home
wine_type /
wine_poll 30 tree_selected / || wine_fail "the tree's selection is \"$(tree_selection)\", not \"/\""
IFS=/ read -ra folders <<<"${chosen#/}"
for folder in "${folders[@]}"; do
    # The tree takes quickly typed letters as one name: let its search start afresh.
    sleep 0.6
    wine_key Right
    wine_type "$folder"
    # A busy machine can take many seconds to open a folder of the tree.
    wine_poll 30 tree_selected "$folder" ||
        wine_fail "the tree's selection is \"$(tree_selection)\", not \"$folder\""
done
wine_screenshot recovery-chosen
wine_key Return

# Both files in the chosen folder, whole; the program ends as after any run.
wine_wait_exit 30
[ "$WINE_EXIT" -eq 0 ] || wine_fail "maskface ended with exit code $WINE_EXIT"
[ -z "$(ls -A "$run/results.bin")" ] && [ "$(ls -A "$run")" = results.bin ] ||
    wine_fail "the start folder holds: $(ls -AR "$run")"
# The session log goes beside results.bin, in the chosen folder too.
[ -f "$chosen/results.bin" ] && [ -f "$chosen/results.txt" ] &&
    [ -f "$chosen/results-sessions.csv" ] ||
    wine_fail "the chosen folder holds: $(ls -A "$chosen")"
report="$(wine "$WINE_BUILD/tools/maskface-results.exe" check "Z:${chosen//\//\\}\\results.bin" \
    </dev/null 2>&1 | tr -d '\r')" || wine_fail "maskface-results check: $report"
grep -q 'whole records: 1, sound: 1$' <<<"$report" || wine_fail "maskface-results check: $report"
lines="$(grep -c $'\r$' "$chosen/results.txt")"
[ "$lines" = 150 ] && [ "$(wc -l <"$chosen/results.txt")" = 150 ] ||
    wine_fail "results.txt has $lines CR LF lines, not 150"
wine_log "both files written in the chosen folder: $(tail -n1 <<<"$report")"

# The Windows build's report of the saved run: every block was left at once,
# so the page and the summary say that no block was completed.
winPath() { echo "Z:${1//\//\\}"; }
report="$(wine "$WINE_BUILD/tools/maskface-results.exe" report "$(winPath "$chosen/results.bin")" \
    --out "$(winPath "$WINE_TEST_DIR/report.html")" \
    --summary "$(winPath "$WINE_TEST_DIR/summary.csv")" </dev/null 2>&1 | tr -d '\r')" ||
    wine_fail "maskface-results report: $report"
grep -q 'no block completed' "$WINE_TEST_DIR/report.html" ||
    wine_fail "the report does not say that no block was completed"
[ "$(grep -c 'no block completed' "$WINE_TEST_DIR/summary.csv")" = 1 ] ||
    wine_fail "summary.csv: $(cat "$WINE_TEST_DIR/summary.csv")"
wine_log "report of the run written: $report"

# The record stores the version the system gives a program declared for Windows 10.
version="$(python3 -c 'import struct, sys
size, major, minor, build = struct.unpack_from("<4I", open(sys.argv[1], "rb").read(), 0x70)
print(size, "%d.%d.%d" % (major, minor, build))' "$chosen/results.bin")"
[[ "$version" == "148 10.0."* ]] || wine_fail "the record stores the version \"$version\", not 10.0"
wine_log "the record stores Windows ${version#* }"
