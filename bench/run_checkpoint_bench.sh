#!/usr/bin/env bash
# Timing of the checkpoint's write under Wine: maskface-checkpoint-bench.exe makes
# the write the program makes in each pause between screens (temporary file, flush,
# move over the previous checkpoint) WRITES times in a folder of the build root and
# prints the median, p95 and maximum duration. Figures, not a pass/fail test; they
# depend on the disk under the folder.
#
#   bench/run_checkpoint_bench.sh [WRITES]     (default 200)
# Environment: MASKFACE_BUILD_ROOT (default <repo>/build), MASKFACE_WINDOWS_BUILD
# (default $MASKFACE_BUILD_ROOT/windows, built with the windows preset).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
writes="${1:-200}"
export MASKFACE_BUILD_ROOT="${MASKFACE_BUILD_ROOT:-$repo/build}"
build="${MASKFACE_WINDOWS_BUILD:-$MASKFACE_BUILD_ROOT/windows}"
cmake --build "$build" --target maskface-checkpoint-bench >/dev/null
# shellcheck source=../scripts/wine-env.sh
source "$repo/scripts/wine-env.sh"
maskface_wine_setup
folder="$MASKFACE_BUILD_ROOT/checkpoint-bench"
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
wine "$build/maskface-checkpoint-bench.exe" "$writes" | tr -d '\r'
