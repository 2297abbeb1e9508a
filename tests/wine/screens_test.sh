#!/usr/bin/env bash
# The form screens of the participant build under Wine, reached with real clicks and
# typing: the condition selector, "Laboratory", a block title and an introduction,
# then every later screen skipped by Ctrl+click (a trial block once its instructions
# are dismissed with the space bar) up to "Handedness". The probe checks that each
# screen shows the controls of its kind where the layout puts them; screenshots of
# each are saved to look at. Ctrl+Alt+click ends the run without results files.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin screens

# The 1024x768 design area at 96 dpi, centred on the 1280x1024 screen.
boxLeft=128 boxTop=128 boxRight=1152 boxBottom=896

run="$WINE_TEST_DIR/run"
mkdir -p "$run"
wine_start "$WINE_BUILD/maskface.exe" "$run"
wine_wait_window maskface.exe 30

# The question at the box's top left, as wide as the box.
check_question() {
    local left top right bottom visible
    read -r left top right bottom visible _ <<<"$(screen_rect Static "$1")"
    [ "$left $top $right $visible" = "$boxLeft $boxTop $boxRight 1" ] ||
        wine_fail "\"$1\" is at $left,$top-$right,$bottom (visible $visible), not at the box's top"
    questionBottom="$bottom"
}

# The hidden or shown continue button, at the bottom centre of the box.
check_continue() {
    local label="$1" shown="$2" left top right bottom visible id
    read -r left top right bottom visible id <<<"$(screen_rect Button "$label")"
    [ "$visible" = "$shown" ] || wine_fail "button \"$label\" visible $visible, expected $shown"
    [ "$id" = 0 ] || wine_fail "button \"$label\" has the id $id, not 0"
    local centre=$(((left + right) / 2))
    ((bottom == boxBottom && centre >= 639 && centre <= 640)) ||
        wine_fail "button \"$label\" is at $left,$top-$right,$bottom, not at the bottom centre"
}

# Options stacked below the question, each at the box's left edge, half a line apart.
check_options() {
    local id=1 previous="$questionBottom" gap="" text left top right bottom visible cid
    for text in "$@"; do
        read -r left top right bottom visible cid <<<"$(screen_rect Button "$text")"
        [ "$left $visible $cid" = "$boxLeft 1 $id" ] ||
            wine_fail "option \"$text\": left $left, visible $visible, id $cid; expected $boxLeft 1 $id"
        [ -n "$gap" ] || gap=$((top - previous))
        ((top - previous == gap && gap >= 8 && gap <= 14)) ||
            wine_fail "option \"$text\" starts $((top - previous)) px below the one above, not $gap"
        previous="$bottom"
        id=$((id + 1))
    done
    local count
    count="$(awk -F'\t' '$1 == "control"' <<<"$WINE_PROBE" | wc -l)"
    ((count == $# + 2)) || wine_fail "$count controls instead of the question, the button and $# options"
    wine_log "options ${*// /_} stacked $gap px apart"
}

# --- The condition selector.
wine_wait_control Static "$screen_selector"
wine_wait_drawn 5 || wine_fail "the selector is not drawn"
check_question "$screen_selector"
check_continue " " 0
check_options 1 2 3 4 5 6
wine_screenshot screens-selector
wine_click_control Button 1

# --- "Laboratory": the field takes the focus and digits only; the first change shows
# the button.
wine_wait_control Static "$screen_lab"
check_question "$screen_lab"
check_continue "Gå videre" 0
read -r left top right bottom visible id <<<"$(screen_rect Edit "")"
[ "$left $top $right $visible $id" = "$boxLeft $questionBottom $boxRight 1 1" ] ||
    wine_fail "the lab field is at $left,$top-$right,$bottom (visible $visible, id $id)"
[ "$(awk -F'\t' '$1 == "control" && tolower($3) == "edit" { print $6 }' <<<"$WINE_PROBE")" = 1 ] ||
    wine_fail "the lab field does not have the focus"
wine_type 4a8x5
wine_wait_control Button "Gå videre" 5
wine_wait_control Edit 485 2
check_continue "Gå videre" 1
wine_screenshot screens-laboratory
wine_click_control Button "Gå videre"

# --- The first title: centred in the box in 48 points, the button after 100 ms.
wine_wait_control Static "Blokk 1 av 12"
read -r left top right bottom visible _ <<<"$(screen_rect Static "Blokk 1 av 12")"
middle=$(((top + bottom) / 2))
((left == boxLeft && right == boxRight && middle >= 511 && middle <= 512)) ||
    wine_fail "the title is at $left,$top-$right,$bottom, not centred in the box"
# A 48-point line of Arial at 96 dpi is 64 px of em and about 74 px of line.
((bottom - top >= 70 && bottom - top <= 80)) ||
    wine_fail "the title is $((bottom - top)) px tall, not one line of 48 points"
wine_wait_control Button Fortsett 2
check_continue Fortsett 1
wine_screenshot screens-title
wine_click_control Button Fortsett

# --- The first introduction: the body text at the box's top, the button after 5 s.
intro="$(screen_intro_text 1)"
wine_wait_control Static "$intro"
shownAt=$SECONDS
check_question "$intro"
check_continue Fortsett 0
wine_wait_control Button Fortsett 10
waited=$((SECONDS - shownAt))
((waited >= 4 && waited <= 6)) || wine_fail "the intro's button showed after $waited s, not 5 s"
check_continue Fortsett 1
wine_screenshot screens-intro
screen_skip

# --- Every further screen skipped by Ctrl+click, up to "Handedness".
screen_skip_blocks from-instructions

wine_wait_control Static "$screen_demography"
check_question "$screen_demography"
check_continue "Gå videre" 0
count="$(awk -F'\t' '$1 == "control"' <<<"$WINE_PROBE" | wc -l)"
((count == 2)) || wine_fail "\"Intro Demography\" shows $count controls, not its text and button"
screen_skip

wine_wait_control Button Kvinne
check_question "$screen_question"
check_options Kvinne Mann
screen_skip

wine_wait_control Button "Høyrehendt"
check_question "$screen_question"
check_continue "Gå videre" 0
check_options Venstrehendt "Høyrehendt" "Begge deler"
wine_screenshot screens-handedness

wine_click 10 10 ctrl alt
wine_wait_exit 20
[ "$WINE_EXIT" -eq 0 ] || wine_fail "maskface ended with exit code $WINE_EXIT"
[ -z "$(ls -A "$run")" ] || wine_fail "the run left files behind: $(ls -A "$run")"
