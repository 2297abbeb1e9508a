# shellcheck shell=bash
# Single quotes keep the \n of the probe's texts; the tests that source this read them.
# shellcheck disable=SC2016,SC2034
# The participant build's screens as the Wine tests meet them: their texts as the
# probe shows them (UTF-8, \n for a line break) and the steps that pass each one
# with real X input. Sourced after lib.sh.

screen_selector='Experimental condition:\n'
screen_lab='Lab nr (485, 486, 487 osv):\n'
screen_practice_intro='Du vil nå bli presentert for en øvelsesblokk, der bilder som enten er positive/blide, eller negative/sinte. Bildene vil skinne igjennom den visuelle støyen midt på skjermen. Forsøk å se bildene maskert av den visuelle støyen, men responder kun til bildene som kommer etterpå.'
screen_test_intro='Du vil nå bli presentert for en testblokk, hvor varigheten av bildet vil være kortere. Forsøk allikevel å identifisere bildet maskert av den visuelle støyen, men responder kun til bilde som kommer etterpå.'
screen_demography='DEMOGRAFI  (1 min)\n\n\nI denne delen har vi noen få spørsmål om deg.'
screen_question='Er du ...\n'
screen_age='Din alder:\n'
screen_goodbye='Da er du ferdig. Takk for din deltagelse!'
screen_left_right_label='Trykk "D" dersom\nbildet er\n\nPOSITIVT'
screen_recognition_label='Trykk "D" dersom\nstøyen inneholdt et ...\n\nPOSITIVT bild'
screen_instructions_feedback='Hold pekefingrene på responstastene "D" og "K" slik at du kan respondere raskt.\n\nFeil (rød "X") må korrigeres. Jobb så raskt du kan uten å gjøre mange feil.\n\nStart forsøket ved å trykke mellomromknappen.'
screen_instructions_guess='Hold pekefingrene på responstastene "D" og "K" slik at du kan respondere raskt.\n\n=> Dersom du er usikker, er det bare å gjette. <=\n\nDet vil ikke være noe feedback. Jobb så raskt du kan uten å gjøre mange feil. Start ved å trykke på mellomromknappen.'

# The introduction text of block K (1 to 8).
screen_intro_text() {
    if [ "$1" = 1 ] || [ "$1" = 5 ]; then echo "$screen_practice_intro"; else echo "$screen_test_intro"; fi
}

# Ctrl+click near the corner, outside the design area: skips the running screen.
screen_skip() { wine_click 10 10 ctrl; }

# Waits for the block's instructions and dismisses them with the space bar.
screen_dismiss_instructions() {
    local expected="$1"
    wine_wait_box Instruksjoner 15
    [ "$WINE_BOX_TEXT" = "$expected" ] ||
        wine_fail "the instructions read \"$WINE_BOX_TEXT\", not \"$expected\""
    [ -n "${2:-}" ] && wine_screenshot "$2"
    wine_key space
    wine_wait_no_box 10
}

# From the condition selector to the first trial block of condition 1, lab 485: the
# instructions dismissed (their screenshot saved as SHOT), the block about to start.
screen_reach_first_block() {
    wine_click_control Button 1
    wine_wait_control Edit ""
    wine_type 485
    wine_click_control Button "Gå videre"
    wine_wait_control Static "Blokk 1 av 12"
    wine_click_control Button Fortsett
    wine_wait_control Static "$screen_practice_intro"
    wine_click_control Button Fortsett 10
    screen_dismiss_instructions "$screen_instructions_feedback" "$1"
}

# The line of the probe's snapshot for a control of class CLASS and text TEXT.
screen_line() {
    want_text="$2" awk -F'\t' -v class="${1,,}" \
        '$1 == "control" && tolower($3) == class && $11 == ENVIRON["want_text"] { print; exit }' \
        <<<"$WINE_PROBE"
}

# "left top right bottom visible id" of that control, or fails.
screen_rect() {
    local line
    line="$(screen_line "$1" "$2")"
    [ -n "$line" ] || wine_fail "no $1 \"$2\" on the screen; it shows:"$'\n'"$WINE_PROBE"
    awk -F'\t' '{ print $7, $8, $9, $10, $5, $4 }' <<<"$line"
}

# Passes the twelve blocks with Ctrl+click: each title, introduction and trial block
# (the latter once its instructions are dismissed). With "from-instructions", block
# 1's title and introduction have been passed already; with "after-block-1", block 1
# has been passed whole.
screen_skip_blocks() {
    local k first=1
    [ "${1:-}" = after-block-1 ] && first=2
    for k in $(seq "$first" 12); do
        if ((k > 1)) || [ "${1:-}" != from-instructions ]; then
            wine_wait_control Static "Blokk $k av 12"
            screen_skip
            if ((k <= 8)); then
                wine_wait_control Static "$(screen_intro_text "$k")"
                screen_skip
            fi
        fi
        if ((k <= 8)); then
            screen_dismiss_instructions "$screen_instructions_feedback"
            wine_wait_control Static "$screen_left_right_label" 5
        else
            screen_dismiss_instructions "$screen_instructions_guess"
            wine_wait_control Static "$screen_recognition_label" 5
        fi
        screen_skip
    done
}

# From the laboratory screen on, every screen up to the save passed with Ctrl+click.
screen_skip_to_save() {
    wine_wait_control Static "$screen_lab"
    screen_skip
    screen_skip_blocks
    screen_skip_after_blocks
}

# From the screen after the last block on, every screen up to the save passed with
# Ctrl+click.
screen_skip_after_blocks() {
    wine_wait_control Static "$screen_demography"
    screen_skip
    wine_wait_control Button Kvinne
    screen_skip
    wine_wait_control Button "Høyrehendt"
    screen_skip
    wine_wait_control Static "$screen_age"
    screen_skip
    wine_wait_control Static "$screen_goodbye"
    screen_skip
}
