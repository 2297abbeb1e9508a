#!/usr/bin/env bash
# The conformance suite compiled against the real API, run under Wine: the platform
# behaviours the program relies on, whose simulated twins the host tests use.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_test_begin conformance

exe="$WINE_BUILD/tests/conformance.exe"
[ -f "$exe" ] || wine_fail "no $exe; build the windows preset first"
wine_start "$exe" "$WINE_TEST_DIR"
wine_wait_exit 120
# Wine's console may end lines with CR.
tr -d '\r' <"$WINE_LOG" | sed 's/^/    /' >&2
summary="$(tr -d '\r' <"$WINE_LOG" | grep -E '^[0-9]+ case\(s\), [0-9]+ failure\(s\)$' || true)"
[ "$WINE_EXIT" -eq 0 ] || wine_fail "conformance ended with exit code $WINE_EXIT"
[[ "$summary" == *" 0 failure(s)" && "$summary" != "0 case(s)"* ]] ||
    wine_fail "no passing summary line in the suite's output"
