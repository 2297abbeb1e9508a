#!/usr/bin/env bash
# Both deliverables on a display at 96 dpi and at 120 dpi (125 %, in a prefix of its
# own): each lays the condition selector out in the design area that the dpi gives,
# centred on the 1280x1024 screen, and the participant build shows the first trial's
# prompt in its 171x256 image area pixel for pixel: the screenshot's image area equals
# the bitmap the build compiled in exactly. Screenshots of each are saved.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin display_scaling

# The design area (left top width height) at each dpi, and the image area's corner:
# in the middle of the design area, so in the middle of the screen at any dpi.
declare -A design_area=([96]="128 128 1024 768" [120]="0 32 1280 960")
image_at="554 384"

# The selector's question lies on the area's top edge and is as wide as it; the
# continue button (hidden on this screen) stands on the area's bottom edge.
check_selector() {
    local program="$1" dpi="$2" left top width height qLeft qTop qRight bBottom
    read -r left top width height <<<"${design_area[$dpi]}"
    wine_wait_control Static "$screen_selector"
    read -r qLeft qTop qRight _ _ _ <<<"$(screen_rect Static "$screen_selector")"
    read -r _ _ _ bBottom _ _ <<<"$(screen_rect Button " ")"
    [ "$qLeft $qTop $qRight $bBottom" = "$left $top $((left + width)) $((top + height))" ] ||
        wine_fail "at $dpi dpi $program's selector spans $qLeft,$qTop-$qRight,$bBottom," \
            "not the design area $width x $height at $left,$top"
    wine_wait_drawn 5 || true
    wine_screenshot "scaling-${dpi}dpi-$program"
    wine_log "$dpi dpi: $program lays the selector out in $width x $height at $left,$top"
}

end_run() {
    wine_click 10 10 ctrl alt
    wine_wait_exit 20
    [ "$WINE_EXIT" -eq 0 ] || wine_fail "$1 ended with exit code $WINE_EXIT"
    [ -z "$(ls -A "$2")" ] || wine_fail "$1 left files behind: $(ls -A "$2")"
}

for dpi in 96 120; do
    wine_use_dpi "$dpi"
    started=$SECONDS

    run="$WINE_TEST_DIR/participant-$dpi"
    mkdir -p "$run"
    wine_start "$WINE_BUILD/maskface.exe" "$run"
    wine_wait_window maskface.exe 30
    [ "$(wine_window_size "$WINE_WINDOW")" = 1280x1024 ] ||
        wine_fail "at $dpi dpi the window is $(wine_window_size "$WINE_WINDOW"), not 1280x1024"
    check_selector maskface "$dpi"
    wine_click_control Button 1
    wine_wait_control Edit ""
    wine_type 485
    wine_click_control Button "Gå videre"
    wine_click_control Button Fortsett
    wine_wait_control Static "$screen_practice_intro"
    wine_click_control Button Fortsett 10
    screen_dismiss_instructions "$screen_instructions_feedback"
    wine_wait_control Static "$screen_left_right_label" 5
    image="$(awk -F'\t' '$1 == "control" && $9 - $7 == 171 && $10 - $8 == 256 { print $7, $8 }' \
        <<<"$WINE_PROBE")"
    [ "$image" = "$image_at" ] || wine_fail "at $dpi dpi the image area is at \"$image\""
    prompt="$(python3 "$here/exact_picture.py" --res "$WINE_BUILD/stimuli" --at "${image_at/ /,}" \
        --pictures happy,angry --timeout 20 --shot "$WINE_SHOTS/scaling-${dpi}dpi-prompt.png")" ||
        wine_fail "at $dpi dpi the image area never showed a prompt pixel for pixel: $prompt"
    wine_log "$dpi dpi: the $prompt prompt is on the screen pixel for pixel at ${image_at/ /,}"
    end_run maskface "$run"

    run="$WINE_TEST_DIR/operator-$dpi"
    mkdir -p "$run"
    wine_start "$WINE_BUILD/maskface-operator.exe" "$run"
    wine_wait_window maskface-operator.exe 30
    check_selector maskface-operator "$dpi"
    end_run maskface-operator "$run"
    wine_log "$dpi dpi: $((SECONDS - started)) s"
done
# Back to the usual prefix: the 120 dpi desktop leaves the screen before the next test.
wine_use_dpi 96
