#!/usr/bin/env bash
# Timing benchmark of the frame schedule: runs trial blocks of maskface-bench.exe
# (the participant program plus the timing trace, with a stand-in participant that
# answers each prompt at once and dismisses the message boxes) under Wine on Xvfb,
# once on an idle machine and once with every core kept busy, and reports for each
# kind of step the achieved duration against the nominal one (median, p95, p99, max
# from QueryPerformanceCounter), the stream against 1600 ms and where the lateness
# goes. It also checks that the deliverables carry no trace.
#
#   bench/run_timing_bench.sh [BLOCKS]     BLOCKS per run, 1 to 8 (default 4: 88 trials,
#                                          about 5 minutes per run)
# Environment: MASKFACE_BUILD_ROOT (default <repo>/build): the Wine prefix and Xvfb;
# MASKFACE_WINDOWS_BUILD (default $MASKFACE_BUILD_ROOT/windows): the windows build,
# configured and built here when needed; BENCH_OUT (default
# $MASKFACE_BUILD_ROOT/timing-bench): traces and the report; BENCH_LOADS (default
# "idle loaded").
# Figures, not a pass/fail test: the exit status only says whether the runs worked.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
blocks="${1:-4}"
export MASKFACE_BUILD_ROOT="${MASKFACE_BUILD_ROOT:-$repo/build}"
build="${MASKFACE_WINDOWS_BUILD:-$MASKFACE_BUILD_ROOT/windows}"
out="${BENCH_OUT:-$MASKFACE_BUILD_ROOT/timing-bench}"
loads="${BENCH_LOADS:-idle loaded}"
log() { echo "bench: $*" >&2; }

command -v python3 >/dev/null || { log "python3 is needed for the analysis"; exit 1; }

# The windows build, with the two timing programs beside the deliverables.
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    log "configuring the windows build in $build"
    cmake -S "$repo" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target maskface maskface-bench maskface-timingcheck >/dev/null
bench_exe="$build/tools/timingcheck/maskface-bench.exe"

# The deliverables must hold no trace: no recorder symbol, no trace text.
for exe in "$build/maskface.exe" "$build/maskface-operator.exe" "$build/maskface-framelocked.exe"; do
    [ -f "$exe" ] || continue
    if i686-w64-mingw32-objdump -t "$exe" | grep -qE 'Record(TimerFired|TickStart|StepDrawn|PromptShown|BlockEnd)|TraceRecords' ||
        strings "$exe" | grep -qE 'maskface-trace|counter frequency|QueryPerformanceCounter'; then
        log "FAULT: $(basename "$exe") carries the timing trace"
        exit 1
    fi
    log "$(basename "$exe"): no trace symbol or text"
done

# shellcheck source=../scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
mkdir -p "$out"

hogs=()
stop_hogs() {
    local pid
    for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null || true; done
    hogs=()
}
trap stop_hogs EXIT

# One busy loop per core, each its own process, ended by its pid.
start_hogs() {
    local i n
    n="$(nproc)"
    for ((i = 0; i < n; i++)); do
        bash -c 'while :; do :; done' &
        hogs+=("$!")
    done
    log "$n busy loops started"
}

run_bench() {
    local label="$1" work="$out/$1"
    rm -rf "$work"
    mkdir -p "$work"
    # Other work on the machine shows in the figures: note the load before the run.
    echo "$label: load average before the run $(cut -d' ' -f1-3 /proc/loadavg)" >"$out/load-$label.txt"
    [ "$label" = loaded ] && start_hogs
    log "$label: $blocks blocks of maskface-bench.exe"
    local status=0
    (cd "$work" && MASKFACE_BENCH_BLOCKS="$blocks" timeout $((blocks * 150 + 60)) \
        wine "$bench_exe") </dev/null >"$work/wine.log" 2>&1 || status=$?
    stop_hogs
    if [ "$status" -ne 0 ] || [ ! -s "$work/maskface-trace.txt" ]; then
        log "$label: the run failed (status $status); see $work/wine.log"
        return 1
    fi
    cp "$work/maskface-trace.txt" "$out/trace-$label.txt"
}

args=()
for load in $loads; do
    run_bench "$load"
    args+=("$load=$out/trace-$load.txt")
done
{
    echo "maskface frame schedule under $(wine --version) on $(nproc) cores, $(date -u +%F)"
    cat "$out"/load-*.txt
    echo
    python3 "$repo/bench/analyse_trace.py" "${args[@]}"
} | tee "$out/report.txt"
log "report: $out/report.txt"
