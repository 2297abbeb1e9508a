# shellcheck shell=bash
# Sourced by the scripts that run the Windows deliverables under Wine. Afterwards:
#   WINEPREFIX  a private 32-bit prefix under the build folder, set up once
#   DISPLAY     an Xvfb of 1280x1024x24 kept for this build folder
# Every program then runs as on a lab PC with Windows 10, inside Wine's virtual desktop
# "Default" (1280x1024, 96 dpi, "Arial" drawn as Liberation Sans). Without the virtual
# desktop, a borderless popup under an X server with no window manager stays an
# unmapped 1x1 window.
# A second run only checks that both are still there. No stdin or terminal is needed,
# and nothing is downloaded: Mono and Gecko are turned off, so no installer is asked for.
#
# MASKFACE_BUILD_ROOT (default: <repo>/build) says where the prefix and the Xvfb's
# state live, so that separate build trees do not share them. MASKFACE_USE_DISPLAY=1
# keeps a DISPLAY that answers (someone wants to see the program) instead of Xvfb.
# MASKFACE_WINE_DPI (default 96) sets the display's scaling: another dpi gets a prefix
# of its own (wine-prefix-120dpi for 120, 125 %), so the usual one stays at 96.

maskface_repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export MASKFACE_BUILD_ROOT="${MASKFACE_BUILD_ROOT:-$maskface_repo/build}"
maskface_wine_dpi="${MASKFACE_WINE_DPI:-96}"
if ! [[ "$maskface_wine_dpi" =~ ^[1-9][0-9]{1,2}$ ]] || ((maskface_wine_dpi < 72)); then
    echo "wine-env: MASKFACE_WINE_DPI must be a dpi from 72 to 999, not '$maskface_wine_dpi'" >&2
    return 1
fi
if [ "$maskface_wine_dpi" = 96 ]; then
    export WINEPREFIX="$MASKFACE_BUILD_ROOT/wine-prefix"
else
    export WINEPREFIX="$MASKFACE_BUILD_ROOT/wine-prefix-${maskface_wine_dpi}dpi"
fi
# Debian's wine 8 with wine32 runs 32-bit programs in a win32 prefix; it needs no wine64.
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
# The prefix's registry settings; a change here makes the next run set up the prefix anew.
# "Version" makes Wine answer as Windows 10 does: 10.0 to a program whose manifest
# declares Windows 10, 6.2 to one without.
maskface_wine_log_pixels="$(printf 'dword:%08x' "$maskface_wine_dpi")"
maskface_wine_reg='REGEDIT4

[HKEY_CURRENT_USER\Software\Wine]
"Version"="win10"

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1280x1024"

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"='"$maskface_wine_log_pixels"'

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts]
"LogPixels"='"$maskface_wine_log_pixels"'

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
'

maskface_wine_log() { echo "wine-env: $*" >&2; }

# Starts an Xvfb on a free display unless the one noted for this build still answers.
maskface_wine_start_xvfb() {
    local state="$MASKFACE_BUILD_ROOT/xvfb.state" pid="" display=""
    if [ "${MASKFACE_USE_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ] &&
        xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    if [ -f "$state" ]; then
        read -r pid display <"$state" || true
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
            xdpyinfo -display "$display" >/dev/null 2>&1; then
            export DISPLAY="$display"
            return 0
        fi
    fi
    local numfile="$MASKFACE_BUILD_ROOT/xvfb.display"
    : >"$numfile"
    # -displayfd lets Xvfb pick a free display and tell us which. setsid keeps it out of
    # the caller's process group, so that it outlives the script that started it; the
    # shell notes its own pid before it becomes Xvfb (setsid may fork, so $! is not it).
    rm -f "$MASKFACE_BUILD_ROOT/xvfb.pid"
    setsid sh -c 'echo $$ >"$1"; exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset' \
        sh "$MASKFACE_BUILD_ROOT/xvfb.pid" 3>"$numfile" </dev/null >>"$MASKFACE_BUILD_ROOT/xvfb.log" 2>&1 &
    local i n
    for ((i = 0; i < 100; i++)); do
        n="$(head -n1 "$numfile")"
        if [ -n "$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
            pid="$(cat "$MASKFACE_BUILD_ROOT/xvfb.pid")"
            echo "$pid :$n" >"$state"
            export DISPLAY=":$n"
            return 0
        fi
        sleep 0.1
    done
    maskface_wine_log "Xvfb did not start; see $MASKFACE_BUILD_ROOT/xvfb.log"
    [ -s "$MASKFACE_BUILD_ROOT/xvfb.pid" ] && kill "$(cat "$MASKFACE_BUILD_ROOT/xvfb.pid")" 2>/dev/null
    return 1
}

# Creates the prefix and writes its settings, unless it was made with these settings.
maskface_wine_make_prefix() {
    local stamp="$WINEPREFIX/.maskface-settings"
    # Both sides through $(...), which drops trailing newlines alike.
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(printf '%s' "$maskface_wine_reg")" ]; then
        return 0
    fi
    maskface_wine_log "setting up the Wine prefix $WINEPREFIX"
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >>"$MASKFACE_BUILD_ROOT/wine-prefix.log" 2>&1
    local regfile="$WINEPREFIX/maskface-settings.reg"
    printf '%s' "$maskface_wine_reg" >"$regfile"
    # Wine sees the Unix file system as drive Z:.
    wine regedit /S "Z:${regfile//\//\\}" </dev/null \
        >>"$MASKFACE_BUILD_ROOT/wine-prefix.log" 2>&1
    # The registry reaches user.reg and system.reg only when the server shuts down.
    wineserver -w
    if ! grep -q '"Default"="1280x1024"' "$WINEPREFIX/user.reg" ||
        ! grep -q '"Arial"="Liberation Sans"' "$WINEPREFIX/user.reg" ||
        ! grep -q '"Version"="win10"' "$WINEPREFIX/user.reg" ||
        ! grep -q "\"LogPixels\"=$maskface_wine_log_pixels" "$WINEPREFIX/user.reg"; then
        maskface_wine_log "the prefix's registry settings did not stick; see wine-prefix.log"
        return 1
    fi
    printf '%s' "$maskface_wine_reg" >"$stamp"
}

# Ends this build's Wine programs and its Xvfb (the scripts call it when they are done).
maskface_wine_shutdown() {
    wineserver -k 2>/dev/null || true
    local state="$MASKFACE_BUILD_ROOT/xvfb.state" pid="" display=""
    if [ -f "$state" ]; then
        read -r pid display <"$state" || true
        if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
        rm -f "$state"
    fi
}

maskface_wine_setup() {
    local tool
    for tool in wine wineserver wineboot Xvfb xdpyinfo xdotool import flock; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            maskface_wine_log "$tool is missing; run scripts/install-deps.sh"
            return 1
        fi
    done
    mkdir -p "$MASKFACE_BUILD_ROOT"
    # One setter-up at a time per build folder: scripts may start side by side.
    (
        flock 9
        # What starts here (Xvfb, wineserver) outlives us and must not hold the lock.
        maskface_wine_start_xvfb 9>&- && maskface_wine_make_prefix 9>&-
    ) 9>"$MASKFACE_BUILD_ROOT/wine-env.lock" || return 1
    if [ "${MASKFACE_USE_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ] &&
        xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    # The subshell's export does not reach us; read the display it noted.
    local pid display
    read -r pid display <"$MASKFACE_BUILD_ROOT/xvfb.state"
    export DISPLAY="$display"
}

maskface_wine_setup || return 1
