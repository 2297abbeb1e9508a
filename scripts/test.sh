#!/usr/bin/env bash
# The whole test run: installs what is missing, builds both presets, runs the host
# tests, then every Wine test (tests/wine/*_test.sh) against the Windows build.
# Exits non-zero if a build or any test fails; all tests run even after a failure.
# MASKFACE_BUILD_ROOT (default: build/) moves the build folders elsewhere.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"

bash scripts/install-deps.sh
export MASKFACE_BUILD_ROOT="${MASKFACE_BUILD_ROOT:-$repo/build}"
host="$MASKFACE_BUILD_ROOT/host"
windows="$MASKFACE_BUILD_ROOT/windows"

cmake --preset host -B "$host"
cmake --build "$host"
cmake --preset windows -B "$windows"
cmake --build "$windows"

failed=()
# The host tests run with a temp folder of their own, which they must leave empty,
# and write no run's files into the folder they run in.
host_tmp="$(mktemp -d "${TMPDIR:-/tmp}/maskface-host-tests.XXXXXX")"
rm -f "$host"/tests/results*
TMPDIR="$host_tmp" ctest --test-dir "$host" --output-on-failure -j "$(nproc)" ||
    failed+=("host tests")
if [ -n "$(ls -A "$host_tmp")" ]; then
    echo "The host tests left in the temp folder:" >&2
    ls -A "$host_tmp" >&2
    failed+=("host tests' temp folder")
fi
if compgen -G "$host/tests/results*" >/dev/null; then
    echo "The host tests left in $host/tests:" >&2
    ls "$host"/tests/results* >&2
    failed+=("host tests' working folder")
fi
rm -rf "$host_tmp"

# Stop the Xvfb and wineserver at the end only if this run started them.
state="$MASKFACE_BUILD_ROOT/xvfb.state"
xvfbWasUp=0
if [ -f "$state" ] && kill -0 "$(cut -d' ' -f1 "$state")" 2>/dev/null; then xvfbWasUp=1; fi
source scripts/wine-env.sh
if [ "$xvfbWasUp" = 0 ]; then trap maskface_wine_shutdown EXIT; fi

export MASKFACE_WINDOWS_BUILD="$windows"
for t in tests/wine/*_test.sh; do
    echo "== $t"
    bash "$t" </dev/null || failed+=("$t")
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "All tests passed."
