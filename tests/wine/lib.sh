# shellcheck shell=bash
# Helpers for tests that run the real .exe under Wine's virtual desktop with real X
# input. Sourced by tests/wine/*_test.sh, after `set -euo pipefail`.
#
#   wine_test_begin NAME          prefix, Xvfb and cleanup; WINE_TEST_DIR is a scratch folder,
#                                 removed at the end (MASKFACE_KEEP_TEST_DIR=1 keeps a failed
#                                 test's)
#   wine_start EXE DIR [ARG...]   start EXE in working folder DIR with the arguments (WINE_PID)
#   wine_wait_window EXE [SECS]   wait until EXE's main window is mapped (WINE_WINDOW)
#   wine_window_size WINDOW       "WIDTHxHEIGHT"
#   wine_desktop_size             "WIDTHxHEIGHT" of Wine's virtual desktop
#   wine_wait_drawn [SECS]        wait until the main window shows more than one colour
#   wine_screenshot NAME          $WINE_SHOTS/NAME.png of the whole virtual desktop
#   wine_click X Y [MOD...]       left click at X,Y of the main window, MODs (ctrl, alt,
#                                 shift) held down
#   wine_type TEXT / wine_key KEY...  characters, or named keys (Return, Tab, d, k)
#   wine_wait_exit [SECS]         wait for the program to end (WINE_EXIT, its exit code)
#   wine_end_unsaved DIR          Ctrl+Alt+click near the main window's corner: the program
#                                 must end with exit code 0 and leave no results file and no
#                                 checkpoint in DIR
#   wine_fail MESSAGE             report and end the test with failure
#   wine_use_dpi DPI              from here on, programs run on a display of DPI dots per
#                                 inch (a prefix of its own unless 96; see wine-env.sh)
#   wine_release_package          builds the Windows build's release zip (the package target):
#                                 RELEASE_VERSION, the programs' full version, and RELEASE_NAME,
#                                 maskface-VERSION-win32, the zip's name without .zip
#
# On any exit the started program is ended; after a failure the whole prefix's
# wineserver is killed too, so that a hung program cannot block the next test.
# Conditions are polled every 0.1 s up to a timeout; no test sleeps blindly.

wine_lib_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
wine_repo="$(cd "$wine_lib_dir/../.." && pwd)"

wine_log() { echo "[$WINE_TEST_NAME $SECONDS s] $*" >&2; }

wine_fail() {
    wine_log "FAIL: $*"
    if [ -n "${WINE_LOG:-}" ] && [ -s "$WINE_LOG" ]; then
        wine_log "program output:"
        sed 's/^/    /' "$WINE_LOG" >&2
    fi
    exit 1
}

# Ends what the test started and removes its scratch folder, also after a
# failure (MASKFACE_KEEP_TEST_DIR=1 keeps a failed test's folder to look at).
wine_cleanup() {
    local status=$?
    if [ -n "${WINE_PID:-}" ] && kill -0 "$WINE_PID" 2>/dev/null; then
        kill "$WINE_PID" 2>/dev/null || true
        status=1
    fi
    if [ "$status" -ne 0 ]; then
        wineserver -k 2>/dev/null || true
    fi
    if [ -n "${WINE_TEST_DIR:-}" ]; then
        if [ "$status" -ne 0 ] && [ "${MASKFACE_KEEP_TEST_DIR:-0}" = 1 ]; then
            wine_log "scratch folder kept: $WINE_TEST_DIR"
        else
            rm -rf "$WINE_TEST_DIR"
        fi
    fi
    if [ "$status" -ne 0 ]; then
        wine_log "FAILED"
    else
        wine_log "passed"
    fi
    exit "$status"
}

wine_test_begin() {
    WINE_TEST_NAME="$1"
    # shellcheck source=../../scripts/wine-env.sh
    source "$wine_repo/scripts/wine-env.sh"
    WINE_BUILD="${MASKFACE_WINDOWS_BUILD:-$MASKFACE_BUILD_ROOT/windows}"
    WINE_SHOTS="$WINE_BUILD/screenshots"
    mkdir -p "$WINE_SHOTS"
    WINE_TEST_DIR="$(mktemp -d "${TMPDIR:-/tmp}/maskface-$WINE_TEST_NAME.XXXXXX")"
    WINE_PID=""
    WINE_WINDOW=""
    trap wine_cleanup EXIT
    trap 'exit 130' INT TERM
}

wine_release_package() {
    cmake --build "$WINE_BUILD" --target package >"$WINE_TEST_DIR/package.log" 2>&1 ||
        wine_fail "the package target failed:"$'\n'"$(tail -n 20 "$WINE_TEST_DIR/package.log")"
    RELEASE_VERSION="$(sed -n 's/^#define MASKFACE_VERSION "\(.*\)"$/\1/p' \
        "$WINE_BUILD/version/maskface_version.h")"
    [ -n "$RELEASE_VERSION" ] || wine_fail "no version in $WINE_BUILD"
    RELEASE_NAME="maskface-$RELEASE_VERSION-win32"
    [ -f "$WINE_BUILD/$RELEASE_NAME.zip" ] || wine_fail "the package target made no $RELEASE_NAME.zip"
}

wine_use_dpi() {
    # The prefix in use shuts down first, so that its desktop has left the screen
    # before the other prefix's desktop comes up on the same X display. A program
    # left running elsewhere in it would keep it up: not for ever.
    timeout 60 wineserver -w || wine_log "the Wine prefix $WINEPREFIX is still running"
    export MASKFACE_WINE_DPI="$1"
    # shellcheck source=../../scripts/wine-env.sh
    source "$wine_repo/scripts/wine-env.sh" || wine_fail "no Wine prefix at $1 dpi"
}

# Polls COMMAND... every 0.1 s until it succeeds or SECS of wall time have passed
# (a deadline, not a count, since some checks take a while themselves).
wine_poll() {
    local secs="$1" deadline
    shift
    deadline=$((${EPOCHREALTIME/./} + secs * 1000000))
    while :; do
        "$@" && return 0
        ((${EPOCHREALTIME/./} < deadline)) || return 1
        sleep 0.1
    done
}

wine_start() {
    local exe="$1" dir="$2"
    shift 2
    [ -f "$exe" ] || wine_fail "no program $exe (is the windows preset built?)"
    WINE_EXE_NAME="$(basename "$exe")"
    WINE_LOG="$WINE_TEST_DIR/${WINE_EXE_NAME%.exe}.log"
    (cd "$dir" && exec wine "$exe" "$@") </dev/null >"$WINE_LOG" 2>&1 &
    WINE_PID=$!
    WINE_EXIT=""
}

# The program's top-level windows are X windows inside the desktop, with the .exe's
# name as their class. The main window is the largest mapped one (the others are
# Wine's 1x1 helper windows).
wine_find_window() {
    local name="$1" w size best="" bestArea=0 width height
    for w in $(xdotool search --onlyvisible --classname "^${name//./\\.}\$" 2>/dev/null); do
        size="$(wine_window_size "$w")" || continue
        width="${size%x*}"
        height="${size#*x}"
        if ((width * height > bestArea && width * height > 1)); then
            best="$w"
            bestArea=$((width * height))
        fi
    done
    [ -n "$best" ] && WINE_WINDOW="$best"
}

wine_wait_window() {
    local name="$1" secs="${2:-30}"
    wine_poll "$secs" wine_window_or_exit "$name" ||
        wine_fail "no window of $name within $secs s"
    kill -0 "$WINE_PID" 2>/dev/null || wine_fail "$name ended before showing its window"
}

wine_window_or_exit() {
    wine_find_window "$1" && return 0
    ! kill -0 "$WINE_PID" 2>/dev/null
}

wine_window_size() {
    local geometry
    geometry="$(xdotool getwindowgeometry "$1" 2>/dev/null)" || return 1
    sed -n 's/^ *Geometry: *\([0-9]*x[0-9]*\).*/\1/p' <<<"$geometry"
}

wine_desktop_size() {
    local w
    w="$(xdotool search --onlyvisible --name ' - Wine desktop$' 2>/dev/null | head -n1)"
    [ -n "$w" ] || wine_fail "Wine's virtual desktop window is not there"
    wine_window_size "$w"
}

wine_window_colours() {
    import -window "$WINE_WINDOW" -format '%k' info: 2>/dev/null
}

wine_drawn() { [ "$(wine_window_colours)" -gt 1 ] 2>/dev/null; }

# Returns non-zero (without failing) when the window stays one plain colour.
wine_wait_drawn() {
    wine_poll "${1:-10}" wine_drawn
}

wine_screenshot() {
    import -window root "$WINE_SHOTS/$1.png" || wine_fail "screenshot $1 not taken"
    wine_log "screenshot $WINE_SHOTS/$1.png"
}

wine_click() {
    local x="$1" y="$2" m
    shift 2
    xdotool mousemove --window "$WINE_WINDOW" "$x" "$y"
    for m in "$@"; do xdotool keydown "$m"; done
    xdotool click 1
    # Release in reverse order, so that the program sees the same key state as from a hand.
    local i
    for ((i = $#; i >= 1; i--)); do xdotool keyup "${!i}"; done
}

wine_type() { xdotool type --delay 30 "$1"; }

wine_key() { xdotool key --delay 30 "$@"; }

wine_exited() { ! kill -0 "$WINE_PID" 2>/dev/null; }

# shellcheck disable=SC2034  # WINE_EXIT is read by the tests
wine_wait_exit() {
    local secs="${1:-30}"
    wine_poll "$secs" wine_exited || wine_fail "$WINE_EXE_NAME still running after $secs s"
    WINE_EXIT=0
    wait "$WINE_PID" || WINE_EXIT=$?
    WINE_PID=""
}

wine_end_unsaved() {
    local dir="$1" f
    # Near the corner, outside the design area, so no control takes the click.
    wine_click 10 10 ctrl alt
    wine_wait_exit 20
    [ "$WINE_EXIT" -eq 0 ] || wine_fail "$WINE_EXE_NAME ended with exit code $WINE_EXIT"
    for f in results.bin results.txt results-checkpoint.bin results-interrupted.bin; do
        [ ! -e "$dir/$f" ] ||
            wine_fail "$WINE_EXE_NAME wrote $f although Ctrl+Alt+click ends unsaved"
    done
}

# The probe (tests/wine/probe): the program's windows as the system sees them, one
# tab-separated line per window: kind handle class id visible focused left top right
# bottom text (kind: window, control, box, boxitem; texts in UTF-8, \n for a newline).
#
#   wine_probe                    one snapshot into WINE_PROBE; fails if no main window
#   wine_controls [KIND]          the snapshot's lines of that kind (default: control)
#   wine_has CLASS TEXT [KIND]    a visible window of that class (any case) and text
#   wine_wait_control CLASS TEXT [SECS]  wait for it; WINE_AT_X/Y is its centre and
#                                 WINE_RECT "left top right bottom" its screen rectangle
#   wine_wait_gone CLASS TEXT [SECS]     wait until no visible such control is left
#   wine_click_control CLASS TEXT [SECS] wait for it and click its centre
#   wine_wait_box CAPTION [SECS]  wait for a message box of the program (WINE_BOX_TEXT:
#                                 its message text)
#   wine_wait_no_box [SECS]       wait until no message box of the program is open
# Every wait fails at once, with the program's output, if the program has ended.

wine_probe() {
    local exe="$WINE_BUILD/tests/maskface-probe.exe"
    [ -f "$exe" ] || wine_fail "no probe $exe (is the windows preset built?)"
    # Wine's console ends lines with CR LF.
    WINE_PROBE="$(wine "$exe" </dev/null 2>/dev/null | tr -d '\r')"
}

wine_controls() {
    awk -F'\t' -v kind="${1:-control}" '$1 == kind' <<<"$WINE_PROBE"
}

# Lines of visible windows of KIND whose class matches CLASS (any case) and text TEXT.
wine_matches() {
    local class="$1" text="$2" kind="${3:-control}"
    # Through the environment: awk -v would turn the \n of the texts into newlines.
    want_text="$text" awk -F'\t' -v kind="$kind" -v class="${class,,}" \
        '$1 == kind && tolower($3) == class && $5 == 1 && $11 == ENVIRON["want_text"]' \
        <<<"$WINE_PROBE"
}

wine_has() {
    wine_probe || return 1
    [ -n "$(wine_matches "$@")" ]
}

wine_alive_or_fail() {
    if wine_exited; then
        local status=0
        wait "$WINE_PID" || status=$?
        WINE_PID=""
        wine_fail "$WINE_EXE_NAME ended unexpectedly (exit code $status) while waiting for $*"
    fi
}

wine_found() {
    wine_alive_or_fail "$@"
    wine_has "$@"
}

wine_wait_control() {
    local class="$1" text="$2" secs="${3:-15}" line
    wine_poll "$secs" wine_found "$class" "$text" ||
        wine_fail "no visible $class \"$text\" within $secs s; the program shows:"$'\n'"$WINE_PROBE"
    line="$(wine_matches "$class" "$text" | head -n1)"
    WINE_RECT="$(cut -f7-10 <<<"$line" | tr '\t' ' ')"
    local left top right bottom
    read -r left top right bottom <<<"$WINE_RECT"
    WINE_AT_X=$(((left + right) / 2))
    WINE_AT_Y=$(((top + bottom) / 2))
}

wine_gone() {
    wine_alive_or_fail "$@"
    wine_probe || return 1
    [ -z "$(wine_matches "$@")" ]
}

wine_wait_gone() {
    local class="$1" text="$2" secs="${3:-15}"
    wine_poll "$secs" wine_gone "$class" "$text" ||
        wine_fail "$class \"$text\" still shown after $secs s"
}

wine_click_control() {
    wine_wait_control "$@"
    wine_click "$WINE_AT_X" "$WINE_AT_Y"
}

wine_box_open() {
    wine_alive_or_fail "message box \"$1\""
    wine_probe || return 1
    [ -n "$(wine_matches '#32770' "$1" box)" ]
}

wine_wait_box() {
    local caption="$1" secs="${2:-15}"
    wine_poll "$secs" wine_box_open "$caption" ||
        wine_fail "no message box \"$caption\" within $secs s; the program shows:"$'\n'"$WINE_PROBE"
    # The message is the box's static text; the icon is a static without text.
    # shellcheck disable=SC2034  # read by the tests
    WINE_BOX_TEXT="$(awk -F'\t' '$1 == "boxitem" && tolower($3) == "static" && $11 != "" \
        { print $11; exit }' <<<"$WINE_PROBE")"
}

wine_no_box() {
    wine_alive_or_fail "the message box to close"
    wine_probe || return 1
    [ -z "$(wine_controls box)" ]
}

wine_wait_no_box() {
    local secs="${1:-10}"
    wine_poll "$secs" wine_no_box || wine_fail "a message box is still open after $secs s"
}
