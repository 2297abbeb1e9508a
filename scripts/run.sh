#!/usr/bin/env bash
# Builds the Windows deliverable and runs it under Wine in the current folder, where
# it appends to results.bin and results.txt. Installs what is missing first.
#   scripts/run.sh              the participant build, maskface.exe
#   scripts/run.sh --operator   the operator build, maskface-operator.exe
#                               (or MASKFACE_BUILD=operator scripts/run.sh)
# With a working DISPLAY the program appears there, inside a 1280x1024 Wine desktop;
# without one it runs on a private Xvfb, where only screenshots can see it.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

variant="${MASKFACE_BUILD:-participant}"
for arg in "$@"; do
    case "$arg" in
        --operator) variant=operator ;;
        --participant) variant=participant ;;
        *) echo "usage: $0 [--participant | --operator]" >&2; exit 2 ;;
    esac
done
case "$variant" in
    participant) exe=maskface.exe ;;
    operator) exe=maskface-operator.exe ;;
    *) echo "MASKFACE_BUILD must be participant or operator, not '$variant'" >&2; exit 2 ;;
esac

bash "$repo/scripts/install-deps.sh"
export MASKFACE_BUILD_ROOT="${MASKFACE_BUILD_ROOT:-$repo/build}"
windows="$MASKFACE_BUILD_ROOT/windows"
(cd "$repo" && cmake --preset windows -B "$windows" && cmake --build "$windows") >&2

export MASKFACE_USE_DISPLAY=1
source "$repo/scripts/wine-env.sh"
echo "running $exe in $PWD on display $DISPLAY" >&2
exec wine "$windows/$exe"
