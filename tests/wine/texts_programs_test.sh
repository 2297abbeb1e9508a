#!/usr/bin/env bash
# A lab's own texts with only the release: maskface-texts.exe, run from a copy of the
# release's folder, writes maskface.exe, maskface-operator.exe and
# maskface-framelocked.exe with a translation that changes "Fortsett" into
# "Weiter". Each written program carries the translation's catalogue and the
# release's version with the translation's mark; in the participant program the
# block title's button says "Weiter" while the title, the laboratory screen and the
# introduction are the Norwegian originals; a translation that fails its check
# writes nothing. Its check says that the layout check is the host build's.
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
    out.append(head + "msgstr " + msgid)
open(sys.argv[2], "w", encoding="utf-8").write("\n\n".join(out) + "\n")
PY

# The Windows tool checks the translation and says plainly that it does not lay
# the screens out (the host build's check does).
checked="$(cd "$WINE_TEST_DIR" && wine "$tool" check weiter.po 2>&1 | tr -d '\r')" ||
    wine_fail "maskface-texts.exe check refused weiter.po: $checked"
grep -q '^weiter.po: 33 texts, language de: passed$' <<<"$checked" ||
    wine_fail "check did not pass weiter.po: $checked"
grep -q '^Not checked here: whether every text fits its screen at 96, 120 and 144 dpi.' \
    <<<"$checked" || wine_fail "check did not say that it left the layout out: $checked"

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
done
wine_log "the three programs carry the catalogue and the version mark .texts-de-${sum:0:12}"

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
