#!/usr/bin/env bash
# Both deliverables, as a lab PC gets them: each is a 32-bit GUI program that needs no
# DLL beside the system's; started in an empty folder it covers the whole screen with
# its borderless window, and a Ctrl+Alt+click on the background ends it at once with
# exit code 0 and without writing any results file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_test_begin smoke

# DLLs that every Windows has; msvcrt.dll is the C runtime mingw-w64 programs use.
system_dlls=" kernel32.dll user32.dll gdi32.dll winmm.dll shell32.dll ole32.dll msvcrt.dll \
advapi32.dll comctl32.dll comdlg32.dll shlwapi.dll "

check_binary() {
    local exe="$1" kind dll
    kind="$(file -b "$exe")"
    [[ "$kind" == "PE32 executable (GUI) Intel 80386"* ]] ||
        wine_fail "$(basename "$exe") is not a 32-bit GUI program: $kind"
    local imports
    imports="$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: *//p')"
    [ -n "$imports" ] || wine_fail "no imports read from $(basename "$exe")"
    for dll in $imports; do
        [[ "$system_dlls" == *" ${dll,,} "* ]] ||
            wine_fail "$(basename "$exe") needs $dll, which a lab PC does not have"
    done
    wine_log "$(basename "$exe"): $kind; imports ${imports//$'\n'/ }"
}

for program in maskface maskface-operator; do
    exe="$WINE_BUILD/$program.exe"
    [ -f "$exe" ] || wine_fail "no $exe; build the windows preset first"
    check_binary "$exe"

    work="$WINE_TEST_DIR/$program"
    mkdir -p "$work"
    wine_start "$exe" "$work"
    wine_wait_window "$program.exe" 30

    desktop="$(wine_desktop_size)"
    size="$(wine_window_size "$WINE_WINDOW")"
    [ "$size" = "$desktop" ] ||
        wine_fail "$program's window is $size, the desktop $desktop: not maximised"
    wine_log "$program's window is $size, as the desktop"

    # The first screen comes on the sequencer's first tick, just after the window.
    wine_wait_drawn 5 || wine_log "note: $program's window shows one plain colour"
    wine_screenshot "$program-start"

    wine_end_unsaved "$work"
    wine_log "$program: Ctrl+Alt+click ended it with exit code 0, nothing written"
done
