#!/usr/bin/env bash
# A lab's own texts with only the release: maskface-texts.exe, run from a copy of the
# release's folder, writes maskface.exe, maskface-operator.exe and
# maskface-framelocked.exe with a translation that changes "Fortsett" into
# "Weiter" and "Trykk nå!" into "Jetzt drücken!". Each written program carries the
# translation's catalogue, the press-now picture drawn anew in its words (the
# other pictures as released) and the release's version with the translation's
# mark; in the participant program the block title's button says "Weiter" while
# the title, the laboratory screen and the introduction are the Norwegian
# originals; a translation that fails its check writes nothing. Programs made from
# texts/en.po carry what res/english/ holds (the English programs of the release).
# The two lab tools keep each other's work: maskface-texts applied to programs with
# a lab's faces keeps the faces and their mark, and maskface-stimuli applied to
# translated programs keeps the translation and draws the press-now picture in the
# programs' own words. Its check lays every screen out, as the host build's does,
# and names a word too wide for its screen.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin texts_programs

command -v wrestool >/dev/null || wine_fail "no wrestool (Debian's icoutils): run scripts/install-deps.sh"
programs=(maskface maskface-operator maskface-framelocked)
release="$WINE_TEST_DIR/Utgivelse ø"
mkdir -p "$release"
for p in "${programs[@]}"; do cp "$WINE_BUILD/$p.exe" "$release/"; done
cp "$WINE_BUILD/tools/texts/maskface-texts.exe" "$release/"
tool="$release/maskface-texts.exe"
released="$(sed -n 's/^#define MASKFACE_VERSION "\(.*\)"$/\1/p' "$WINE_BUILD/version/maskface_version.h")"
[ -n "$released" ] || wine_fail "no version in $WINE_BUILD"

# A program's bitmap resource; the bitmaps of two programs the same but for `except`.
bitmap() { wrestool -x --raw -t 2 -n "$2" "$1"; }
bitmaps_as() {
    local id
    for id in 1000 1001 1002 1003 1004 2000 2001 2002 2003 2004 2005 2006 2007; do
        [ "$id" = "$3" ] && continue
        cmp -s <(bitmap "$1" "$id") <(bitmap "$2" "$id") || wine_fail "$1: bitmap $id changed"
    done
}

# The template with every original kept, "Fortsett" made "Weiter".
(cd "$WINE_TEST_DIR" && wine "$tool" template template.po >/dev/null 2>&1) ||
    wine_fail "maskface-texts.exe template failed"
python3 - "$WINE_TEST_DIR/template.po" "$WINE_TEST_DIR/weiter.po" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read().replace('"Language: \\n"', '"Language: de\\n"')
blocks = text.split("\n\n")
out = [blocks[0]]
for b in blocks[1:]:
    head, _, _ = b.rpartition('msgstr ""')
    msgid = head[head.index("msgid "):].strip()[6:]
    if msgid == '"Fortsett"':
        msgid = '"Weiter"'
    if msgid == '"Trykk nå!"':
        msgid = '"Jetzt drücken!"'
    out.append(head + "msgstr " + msgid)
open(sys.argv[2], "w", encoding="utf-8").write("\n\n".join(out) + "\n")
PY

# The Windows tool checks the translation with every screen laid out, as the
# host build does, from a folder whose name has a space and an ø.
checked="$(cd "$WINE_TEST_DIR" && wine "$tool" check weiter.po 2>&1 | tr -d '\r')" ||
    wine_fail "maskface-texts.exe check refused weiter.po: $checked"
[ "$checked" = "weiter.po: 33 texts, language de, every screen of every condition laid out at 96, 120 and 144 dpi: passed" ] ||
    wine_fail "check did not pass weiter.po with its screens laid out: $checked"

# A word too wide for the goodbye screen is named at each dpi, with the pixels
# the host build's check finds, and the check fails.
long_word="$(printf 'x%.0s' $(seq 150))"
sed "s/^msgstr \"Da er du ferdig. Takk for din deltagelse!\"$/msgstr \"Takk $long_word\"/" \
    "$WINE_TEST_DIR/weiter.po" >"$WINE_TEST_DIR/wide.po"
if checked="$(cd "$WINE_TEST_DIR" && wine "$tool" check wide.po 2>&1 | tr -d '\r')"; then
    wine_fail "maskface-texts.exe check passed a word too wide for its screen: $checked"
fi
shown="xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."
expected="wide.po: [goodbye] goodbye.text at 96 dpi: the word \"$shown\" is 476 px wider than its control
wide.po: [goodbye] goodbye.text at 120 dpi: the word \"$shown\" is 520 px wider than its control
wide.po: [goodbye] goodbye.text at 144 dpi: the word \"$shown\" is 564 px wider than its control
3 problem(s): the programs cannot use this file"
[ "$checked" = "$expected" ] || wine_fail "check of wide.po said: $checked"
if (cd "$WINE_TEST_DIR" && wine "$tool" programs wide.po "Programmer brede" >/dev/null 2>&1); then
    wine_fail "maskface-texts.exe programs wrote programs with a word too wide for its screen"
fi
[ ! -e "$WINE_TEST_DIR/Programmer brede" ] || wine_fail "a failed layout check left programs"

# A translation that fails its check writes nothing.
sed 's/^msgstr "Weiter"$/msgstr "Weiter %u"/' "$WINE_TEST_DIR/weiter.po" >"$WINE_TEST_DIR/bad.po"
if (cd "$WINE_TEST_DIR" && wine "$tool" programs bad.po "Programmer feil" >/dev/null 2>&1); then
    wine_fail "maskface-texts.exe programs wrote programs from a translation that fails its check"
fi
[ ! -e "$WINE_TEST_DIR/Programmer feil" ] || wine_fail "a failed check left $(ls -A "$WINE_TEST_DIR/Programmer feil")"

out="$WINE_TEST_DIR/Programmer de"
said="$(cd "$WINE_TEST_DIR" && wine "$tool" programs weiter.po "Programmer de" 2>&1 | tr -d '\r')" ||
    wine_fail "maskface-texts.exe programs failed: $said"
wine_log "$said"
sum="$(sed -n 's/.*SHA-256 \([0-9a-f]*\)$/\1/p' <<<"$said")"
[ ${#sum} = 64 ] || wine_fail "no SHA-256 in what programs said: $said"
for p in "${programs[@]}"; do
    written="$out/$p.exe"
    [ -f "$written" ] || wine_fail "no $written"
    catalogue="$(wrestool -x --raw -t 10 -n 3100 "$written" | sha256sum | cut -d' ' -f1)"
    [ "$catalogue" = "$sum" ] || wine_fail "$p.exe does not carry the translation's catalogue"
    wrestool -x --raw -t 10 -n 3100 "$written" | grep -q '^title.button=Weiter$' ||
        wine_fail "$p.exe's catalogue has no title.button=Weiter"
    info="$(wine "$WINE_BUILD/tests/maskface-read-version.exe" "$written" 2>&1 | tr -d '\r')"
    version="$(awk -F'\t' '$1 == "ProductVersion" { print $2 }' <<<"$info")"
    [[ "$version" == *".texts-de-${sum:0:12}" ]] ||
        wine_fail "$p.exe's version does not carry the mark .texts-de-${sum:0:12}:"$'\n'"$info"
    bitmaps_as "$written" "$release/$p.exe" 2001
    cmp -s <(bitmap "$written" 2001) <(bitmap "$release/$p.exe" 2001) &&
        wine_fail "$p.exe's press-now picture is the released one"
    cmp -s <(bitmap "$written" 2001) <(bitmap "$out/maskface.exe" 2001) ||
        wine_fail "$p.exe's press-now picture is not maskface.exe's"
done
grep -qF "press-now picture drawn anew" <<<"$said" || wine_fail "programs did not say it drew the picture"
# To look at: the picture as a PNG.
python3 - "$WINE_SHOTS/texts-jetzt-druecken.bmp" <(bitmap "$out/maskface.exe" 2001) <<'PY'
import struct, sys
dib = open(sys.argv[2], "rb").read()
open(sys.argv[1], "wb").write(b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 54) + dib)
PY
convert "$WINE_SHOTS/texts-jetzt-druecken.bmp" "$WINE_SHOTS/texts-jetzt-druecken.png"
rm -f "$WINE_SHOTS/texts-jetzt-druecken.bmp"
wine_log "the three programs carry the catalogue, the picture of \"Jetzt drücken!\" ($WINE_SHOTS/texts-jetzt-druecken.png) and the version mark .texts-de-${sum:0:12}"

# From texts/en.po: what the release's English programs carry.
cp "$wine_repo/texts/en.po" "$WINE_TEST_DIR/en.po"
said="$(cd "$WINE_TEST_DIR" && wine "$tool" programs en.po "Programmer en" 2>&1 | tr -d '\r')" ||
    wine_fail "maskface-texts.exe programs en.po failed: $said"
english_sum="$(sha256sum "$wine_repo/res/english/texts.cat" | cut -d' ' -f1)"
for p in "${programs[@]}"; do
    written="$WINE_TEST_DIR/Programmer en/$p.exe"
    cmp -s <(wrestool -x --raw -t 10 -n 3100 "$written") "$wine_repo/res/english/texts.cat" ||
        wine_fail "$p.exe from en.po does not carry res/english/texts.cat"
    cmp -s <(bitmap "$written" 2001) <(tail -c +15 "$wine_repo/res/english/stimulus_2001_press_now.bmp") ||
        wine_fail "$p.exe from en.po does not carry res/english/stimulus_2001_press_now.bmp"
    grep -qF "$p.exe (version $released.texts-en-${english_sum:0:12})" <<<"$said" ||
        wine_fail "programs en.po did not write $p.exe with the mark .texts-en-${english_sum:0:12}: $said"
done
wine_log "programs from texts/en.po carry res/english/'s catalogue and picture"

# The lab's faces, a set made from the drawn faces (aligned already), put into the
# release's programs; then the translation put into those.
cp "$WINE_BUILD/tools/stimuli/maskface-stimuli.exe" "$release/"
stimuli="$release/maskface-stimuli.exe"
for face in 2003_happy 2005_angry 2007_neutral; do
    cp "$wine_repo/res/stimulus_${face}_full.bmp" "$WINE_TEST_DIR/${face#*_}.bmp"
done
(cd "$WINE_TEST_DIR" && wine "$stimuli" make "Lab set" --happy happy.bmp --angry angry.bmp \
    --neutral neutral.bmp --no-eyes) >"$WINE_TEST_DIR/make.log" 2>&1 </dev/null ||
    { cat "$WINE_TEST_DIR/make.log" >&2; wine_fail "maskface-stimuli.exe make failed"; }
set="$WINE_TEST_DIR/Lab set"
set_sum="$(cd "$set" && sha256sum stimulus_*.bmp | cut -d' ' -f1 | sha256sum | cut -d' ' -f1)"
(cd "$WINE_TEST_DIR" && wine "$stimuli" programs "Lab set" "Lab" --from "$(winepath -w "$release")") \
    >"$WINE_TEST_DIR/lab.log" 2>&1 </dev/null ||
    { cat "$WINE_TEST_DIR/lab.log" >&2; wine_fail "maskface-stimuli.exe programs failed"; }
said="$(cd "$WINE_TEST_DIR" && wine "$tool" programs weiter.po "Lab de" --from Lab 2>&1 | tr -d '\r')" ||
    wine_fail "maskface-texts.exe programs --from Lab failed: $said"
for p in "${programs[@]}"; do
    written="$WINE_TEST_DIR/Lab de/$p.exe"
    for file in "$set"/stimulus_*.bmp; do
        id="$(basename "$file" | cut -d_ -f2)"
        [ "$id" = 2001 ] && continue
        cmp -s <(bitmap "$written" "$id") <(tail -c +15 "$file") ||
            wine_fail "$p.exe with the translation lost the set's picture $id"
    done
    cmp -s <(wrestool -x --raw -t 10 -n 3000 "$written") <(wrestool -x --raw -t 10 -n 3000 "$WINE_TEST_DIR/Lab/$p.exe") ||
        wine_fail "$p.exe with the translation lost the set's note"
    cmp -s <(bitmap "$written" 2001) <(bitmap "$out/$p.exe" 2001) ||
        wine_fail "$p.exe with the lab's faces did not get the picture of \"Jetzt drücken!\""
    grep -qF "$p.exe (version $released.set-${set_sum:0:12}.texts-de-${sum:0:12})" <<<"$said" ||
        wine_fail "$p.exe is not marked with both the set and the translation: $said"
done
wine_log "the translation put into programs with a lab's faces keeps the faces and their mark .set-${set_sum:0:12}"

# The other way round: the lab's faces put into the translated programs.
said="$(cd "$WINE_TEST_DIR" && wine "$stimuli" programs "Lab set" "de Lab" --from "Programmer de" 2>&1 </dev/null |
    tr -d '\r')" || wine_fail "maskface-stimuli.exe programs --from \"Programmer de\" failed: $said"
grep -qF "drawn in the programs' words: Jetzt drücken!" <<<"$said" ||
    wine_fail "maskface-stimuli.exe did not say it drew the picture in the programs' words: $said"
for p in "${programs[@]}"; do
    written="$WINE_TEST_DIR/de Lab/$p.exe"
    cmp -s <(wrestool -x --raw -t 10 -n 3100 "$written") <(wrestool -x --raw -t 10 -n 3100 "$out/$p.exe") ||
        wine_fail "$p.exe with the lab's faces lost the translation"
    cmp -s <(bitmap "$written" 2001) <(bitmap "$out/$p.exe" 2001) ||
        wine_fail "$p.exe with the lab's faces does not show \"Jetzt drücken!\""
    cmp -s <(bitmap "$written" 2003) <(tail -c +15 "$set/stimulus_2003_happy_full.bmp") ||
        wine_fail "$p.exe does not carry the set's happy face"
    grep -qF "$p.exe (version $released.texts-de-${sum:0:12}.set-${set_sum:0:12})" <<<"$said" ||
        wine_fail "$p.exe is not marked with both the translation and the set: $said"
done
wine_log "the lab's faces put into translated programs keep the translation and its picture"

# The participant program: the new word on the button, the other screens as they were.
run="$WINE_TEST_DIR/run"
mkdir -p "$run"
wine_start "$out/maskface.exe" "$run"
wine_wait_control Static "$screen_selector"
wine_click_control Button 1
wine_wait_control Static "$screen_lab"
wine_wait_control Edit ""
wine_type 485
wine_click_control Button "Gå videre"
wine_wait_control Static "Blokk 1 av 12"
wine_wait_control Button Weiter
wine_gone Button Fortsett || wine_fail "the title screen still shows a Fortsett button"
wine_screenshot texts-weiter-title
wine_click_control Button Weiter
wine_wait_control Static "$screen_practice_intro"
wine_wait_control Button Weiter 10
wine_log "the block title and introduction show Weiter; the texts around them are the originals"
wine_end_unsaved "$run"
