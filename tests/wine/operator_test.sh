#!/usr/bin/env bash
# The operator build under Wine with real right clicks: the popup and its Goto
# submenu open, "Layout" draws the guides over the condition selector and frames the
# controls of the screens built while it is on, a Goto jump goes straight to a trial
# block, the overlay shows over the block, and "Exit program" ends the run during the
# block with exit code 0 and no results files. Screenshots of each are saved.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin operator

run="$WINE_TEST_DIR/run"
mkdir -p "$run"
wine_start "$WINE_BUILD/maskface-operator.exe" "$run"
wine_wait_window maskface-operator.exe 30

# A right click on the background, below the design area.
right_click() {
    xdotool mousemove --window "$WINE_WINDOW" 1000 950
    xdotool click 3
}

# The popup reads, in the keyboard's order: "Layout", "Goto ...", "Exit program".
# The menu's own window is not a window of the program that the probe lists, so the
# test waits until the screen shows it: the desktop changes where it opens.
popup_open() {
    wine_screenshot "$1"
    local colours
    colours="$(/usr/bin/convert "$WINE_SHOTS/$1.png" -crop 200x120+1000+950 +repage \
        -format %k info:)"
    [ "$colours" -gt 2 ]
}

wait_popup() {
    local shot="$1"
    wine_poll 5 popup_open "$shot" || wine_fail "the popup menu did not open"
}

# --- The selector: the popup, then "Layout" switched on over it.
wine_wait_control Static "$screen_selector"
wine_wait_drawn 5 || wine_fail "the selector is not drawn"
right_click
wait_popup operator-popup
wine_key Down Return  # "Layout"
wine_poll 5 wine_drawn || true
wine_screenshot operator-layout-selector

# The guide lines cross the whole window at the box's edges (128 and 1152, 896):
# their colour RGB(128,128,192) stands on the window's edge rows and columns.
guide_at() {
    local pixel
    pixel="$(/usr/bin/convert "$WINE_SHOTS/operator-layout-selector.png" -crop "1x1+$1+$2" \
        -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:)"
    [ "$pixel" = "128,128,192" ]
}
guide_at 128 5 || wine_fail "no vertical guide at the box's left edge"
guide_at 1152 1020 || wine_fail "no vertical guide at the box's right edge"
guide_at 5 128 || wine_fail "no horizontal guide at the box's top edge"
guide_at 1275 896 || wine_fail "no horizontal guide at the box's bottom edge"
wine_log "guides drawn across the window at the layout box's edges"

# --- Condition 3 and the laboratory, built while the overlay is on.
wine_click_control Button 3
wine_wait_control Static "$screen_lab"
wine_type 485
wine_wait_control Button "Gå videre"
wine_screenshot operator-layout-laboratory
wine_click_control Button "Gå videre"

# --- Goto: the submenu lists the condition's screens; entry 4 is the first block.
wine_wait_control Static "Blokk 1 av 12"
right_click
wait_popup operator-popup-goto
wine_key Down Down Right
sleep 0.5
wine_screenshot operator-goto-submenu
wine_key Down Down Down Down Return
wine_wait_box Instruksjoner 10
[ "$WINE_BOX_TEXT" = "$screen_instructions_feedback" ] ||
    wine_fail "the jump led to a box with \"$WINE_BOX_TEXT\""
wine_log "Goto entry 4 skipped the title and started the first block"
wine_key space
wine_wait_no_box 5
wine_wait_control Static "$screen_left_right_label"
sleep 2.5  # into the first trial's stream
wine_screenshot operator-layout-block

# --- "Exit program" during the block: the run ends at once, nothing is saved.
right_click
wait_popup operator-popup-exit
wine_key Down Down Down Return
wine_wait_exit 15
[ "$WINE_EXIT" = 0 ] || wine_fail "exit code $WINE_EXIT after Exit program"
[ ! -e "$run/results.bin" ] && [ ! -e "$run/results.txt" ] ||
    wine_fail "results files written after Exit program"
wine_log "Exit program ended the run during a block with exit code 0 and no results files"
