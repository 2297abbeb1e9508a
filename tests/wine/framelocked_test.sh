#!/usr/bin/env bash
# maskface-framelocked.exe under Wine: Wine 8 states a fixed 60 Hz and has no kernel
# vertical-blank wait, so the program measures 60 Hz by the compositor's clock, tells
# the experimenter before anything else that its schedule does not fit that rate, and
# ends with exit code 1 without writing anything. (Xvfb has no refresh of its own:
# this shows the refusal and that the program starts where the kernel's wait is
# missing, not how the pictures would lie on a real display's refreshes.)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_test_begin framelocked

exe="$WINE_BUILD/maskface-framelocked.exe"
[ -f "$exe" ] || wine_fail "no $exe; build the windows preset first"
# The compositor's and the kernel's display calls are looked up at run time, so that
# the program starts on a system that lacks them: it imports neither.
imports="$(i686-w64-mingw32-objdump -p "$exe")"
if grep -qiE 'DLL Name: *dwmapi\.dll|D3DKMT' <<<"$imports"; then
    wine_fail "maskface-framelocked.exe imports a display-timing call instead of looking it up"
fi
work="$WINE_TEST_DIR/run"
mkdir -p "$work"
wine_start "$exe" "$work"

box_shown() {
    wine_alive_or_fail "the refresh box"
    WINE_PROBE="$(wine "$WINE_BUILD/tests/maskface-probe.exe" box maskface-framelocked \
        </dev/null 2>/dev/null | tr -d '\r')" || return 1
    [ -n "$WINE_PROBE" ]
}
wine_poll 30 box_shown || wine_fail "no box \"maskface-framelocked\" within 30 s"
text="$(awk -F'\t' '$1 == "boxitem" && tolower($3) == "static" && $11 != "" { print $11; exit }' \
    <<<"$WINE_PROBE")"
wine_log "box: ${text//\\n/ }"
for want in "60,00 Hz (målt)" "Frekvenser som virker: 50, 100, 150, 200 Hz" \
    "maskface.exe (deltakerprogrammet)"; do
    [[ "$text" == *"$want"* ]] || wine_fail "the box does not say \"$want\""
done
wine_screenshot framelocked-refusal

wine_key Return
wine_wait_exit 15
[ "$WINE_EXIT" -eq 1 ] || wine_fail "the program ended with exit code $WINE_EXIT, not 1"
[ -z "$(ls -A "$work")" ] || wine_fail "the program wrote: $(ls -A "$work" | tr '\n' ' ')"
wine_log "60 Hz refused, exit code 1, nothing written"
