#!/usr/bin/env bash
# A lab's own faces with only the release: maskface-stimuli.exe, run from a copy of
# the release's folder, makes a set from three photographs and then writes
# maskface.exe, maskface-operator.exe and maskface-framelocked.exe with that set into
# another folder, without a compiler. Each program it writes carries exactly the
# set's thirteen pictures (its resources compared with the files) and the release's
# other resources unchanged; its version resource carries the release's version with
# the set's mark; the participant and operator programs show the set's faces in a
# block; the participant program's session log names the set by its origin and sum;
# the frame-locked program starts (and under Wine tells that the rate does not fit).
# A second run into the same folder is refused without --force, and a set that fails
# its check writes nothing.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin lab_programs

command -v wrestool >/dev/null || wine_fail "no wrestool (Debian's icoutils): run scripts/install-deps.sh"
version="$(sed -n 's/^#define MASKFACE_VERSION "\(.*\)"$/\1/p' "$WINE_BUILD/version/maskface_version.h")"
[ -n "$version" ] || wine_fail "no version in $WINE_BUILD"
programs=(maskface maskface-operator maskface-framelocked)

# The release's folder, with a space and a Norwegian letter in its name.
release="$WINE_TEST_DIR/Utgivelse ø"
mkdir -p "$release"
for p in "${programs[@]}"; do cp "$WINE_BUILD/$p.exe" "$release/"; done
cp "$WINE_BUILD/tools/stimuli/maskface-stimuli.exe" "$release/"
tool="$release/maskface-stimuli.exe"

# The set: from the drawn faces mirrored and enlarged to twice their size, the pupils
# then at (122, 234) and (220, 234) of 342 x 512.
photos="$WINE_TEST_DIR/photos"
mkdir -p "$photos"
for face in happy angry neutral; do
    file="$(echo "$wine_repo"/res/stimulus_200?_${face}_full.bmp)"
    convert "$file" -flop -filter Lanczos -resize 200% "$photos/$face.png"
done
set="$WINE_TEST_DIR/Lab set 2026"
(cd "$photos" && wine "$tool" make "$set" --happy happy.png --eyes-happy 122,234,220,234 \
    --angry angry.png --eyes-angry 122,234,220,234 \
    --neutral neutral.png --eyes-neutral 122,234,220,234) \
    >"$WINE_TEST_DIR/make.log" 2>&1 </dev/null ||
    { cat "$WINE_TEST_DIR/make.log" >&2; wine_fail "maskface-stimuli.exe make failed"; }
cmp -s "$set/stimulus_2003_happy_full.bmp" "$wine_repo/res/stimulus_2003_happy_full.bmp" &&
    wine_fail "the made face is the drawn one"
set_sum="$(cd "$set" && sha256sum stimulus_*.bmp | cut -d' ' -f1 | sha256sum | cut -d' ' -f1)"
marked="$version.set-${set_sum:0:12}"

# The programs, written from the release's folder without --from.
out="$WINE_TEST_DIR/Lab programs"
started=$SECONDS
(cd "$release" && wine "$tool" programs "$set" "$out") >"$WINE_TEST_DIR/programs.log" 2>&1 </dev/null ||
    { cat "$WINE_TEST_DIR/programs.log" >&2; wine_fail "maskface-stimuli.exe programs failed"; }
said="$(tr -d '\r' <"$WINE_TEST_DIR/programs.log")"
wine_log "programs took $((SECONDS - started)) s and said:"$'\n'"$said"
for p in "${programs[@]}"; do
    grep -qF "$p.exe (version $marked)" <<<"$said" ||
        wine_fail "it did not say that it wrote $p.exe with version $marked"
done
grep -qF "SHA-256 $set_sum" <<<"$said" || wine_fail "it did not name the set's SHA-256 $set_sum"
[ "$(cd "$out" && LC_ALL=C && echo *)" = "maskface-framelocked.exe maskface-operator.exe maskface.exe" ] ||
    wine_fail "the folder holds $(ls -A "$out"), not the three programs"

# The resources: the thirteen pictures are the set's files without their 14-byte
# header, every other resource but the version is the release's, byte for byte.
resources() { wrestool -l "$1" | sed 's/ \[.*//'; }
for p in "${programs[@]}"; do
    written="$out/$p.exe"
    for file in "$set"/stimulus_*.bmp; do
        id="$(basename "$file" | cut -d_ -f2)"
        cmp -s <(wrestool -x --raw -t 2 -n "$id" "$written") <(tail -c +15 "$file") ||
            wine_fail "$p.exe: bitmap $id is not the set's $(basename "$file")"
    done
    diff <(resources "$release/$p.exe") <(resources "$written" | grep -v -- '--type=10 --name=3000 ') >&2 ||
        wine_fail "$p.exe: its list of resources changed"
    while read -r type name language; do
        case "$type $name" in "--type=2 "* | "--type=16 "*) continue ;; esac
        cmp -s <(wrestool -x --raw "$type" "$name" "$language" "$release/$p.exe") \
            <(wrestool -x --raw "$type" "$name" "$language" "$written") ||
            wine_fail "$p.exe: resource $type $name changed"
    done < <(resources "$release/$p.exe")
    note="$(wrestool -x --raw -t 10 -n 3000 "$written")"
    [ "$note" = "maskface-stimuli make, set Lab set 2026"$'\n'"$set_sum" ] ||
        wine_fail "$p.exe: the set's note reads \"$note\""
    info="$(wine "$WINE_BUILD/tests/maskface-read-version.exe" "$written" 2>&1 | tr -d '\r')" ||
        wine_fail "no version resource read from $p.exe: $info"
    for want in "ProductVersion=$marked" "FileVersion=$marked" "OriginalFilename=$p.exe" \
        "ProductName=maskface" "Icon=16,24,32,48,256"; do
        got="$(awk -F'\t' -v name="${want%%=*}" '$1 == name { print $2 }' <<<"$info")"
        [ "$got" = "${want#*=}" ] || wine_fail "$p.exe: ${want%%=*} is \"$got\", expected \"${want#*=}\""
    done
done
wine_log "each program carries the set's 13 pictures, the release's other resources and version $marked"

# The participant program: two trials of the first block, in which the participant
# knows only the set's pictures; then every screen skipped to the save.
run="$WINE_TEST_DIR/run"
mkdir -p "$run"
wine_start "$out/maskface.exe" "$run"
wine_wait_window maskface.exe 30
screen_reach_first_block lab-programs-instructions
wine_wait_control Static "$screen_left_right_label" 1
python3 "$here/participant.py" --trials 2 --block 1 --feedback 1 --rt 400 \
    --image-at 554,384 --res "$set" --log "$WINE_TEST_DIR/trials.jsonl" \
    --shots "$WINE_SHOTS/lab-programs" --trial-timeout 15 ||
    wine_fail "the participant did not see the set's faces in maskface.exe"
screen_skip
screen_skip_blocks after-block-1
screen_skip_after_blocks
wine_wait_exit 30
[ "$WINE_EXIT" -eq 0 ] || wine_fail "maskface.exe ended with exit code $WINE_EXIT"
log="$run/results-sessions.csv"
[ -f "$log" ] || wine_fail "no session log in $run: $(ls -A "$run")"
python3 - "$log" "$marked" "$set_sum" <<'PY' || wine_fail "the session log does not name the set:"$'\n'"$(cat "$log")"
import csv, sys
line, = list(csv.DictReader(open(sys.argv[1], encoding="utf-8", newline="")))
want = {"program": "maskface", "version": sys.argv[2],
        "stimuli_origin": "maskface-stimuli make, set Lab set 2026", "stimuli_sha256": sys.argv[3]}
wrong = {k: line[k] for k in want if line[k] != want[k]}
sys.exit(f"{wrong}, expected {want}" if wrong else None)
PY
wine_log "the session log names version $marked and the set Lab set 2026, $set_sum"

# The operator program shows the set's faces in a block too.
run="$WINE_TEST_DIR/operator-run"
mkdir -p "$run"
wine_start "$out/maskface-operator.exe" "$run"
wine_wait_window maskface-operator.exe 30
screen_reach_first_block lab-programs-operator-instructions
wine_wait_control Static "$screen_left_right_label" 1
python3 "$here/participant.py" --trials 2 --block 1 --feedback 1 --rt 400 \
    --image-at 554,384 --res "$set" --log "$WINE_TEST_DIR/operator-trials.jsonl" \
    --trial-timeout 15 ||
    wine_fail "the participant did not see the set's faces in maskface-operator.exe"
wine_click 10 10 ctrl alt
wine_wait_exit 20
[ "$WINE_EXIT" -eq 0 ] || wine_fail "maskface-operator.exe ended with exit code $WINE_EXIT"

# The frame-locked program starts; Wine has no vertical-blank wait, so it refuses the
# rate with its box and exit code 1, as the released one does.
run="$WINE_TEST_DIR/framelocked-run"
mkdir -p "$run"
wine_start "$out/maskface-framelocked.exe" "$run"
framelocked_box() {
    wine_alive_or_fail "the refresh box"
    [ -n "$(wine "$WINE_BUILD/tests/maskface-probe.exe" box maskface-framelocked </dev/null 2>/dev/null)" ]
}
wine_poll 30 framelocked_box || wine_fail "maskface-framelocked.exe showed no box within 30 s"
wine_key Return
wine_wait_exit 20
wine_log "maskface-framelocked.exe started and ended with exit code $WINE_EXIT at its refresh box"

# Again into the same folder: refused without --force, nothing changed.
sums="$(sha256sum "$out"/*.exe)"
if (cd "$release" && wine "$tool" programs "$set" "$out") >"$WINE_TEST_DIR/again.log" 2>&1 </dev/null; then
    wine_fail "a second run into a folder with programs went through without --force"
fi
grep -q "holds programs (maskface-framelocked.exe, maskface-operator.exe, maskface.exe); choose a new or empty folder, or give --force" \
    "$WINE_TEST_DIR/again.log" || wine_fail "the refusal said: $(cat "$WINE_TEST_DIR/again.log")"
[ "$(sha256sum "$out"/*.exe)" = "$sums" ] || wine_fail "the refused run changed the programs"

# A set that fails its check: one face coloured; nothing is written.
bad="$WINE_TEST_DIR/bad set"
cp -r "$set" "$bad"
python3 - "$bad/stimulus_2005_angry_full.bmp" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[54 + 100 * 516 + 80 * 3 + 2] ^= 0x10
open(sys.argv[1], "wb").write(data)
PY
status=0
(cd "$release" && wine "$tool" programs "$bad" "$WINE_TEST_DIR/bad programs") \
    >"$WINE_TEST_DIR/bad.log" 2>&1 </dev/null || status=$?
[ "$status" -eq 1 ] || wine_fail "a failing set gave exit status $status, not 1"
grep -q "^2005 stimulus_2005_angry_full.bmp .*FAIL: not grey" "$WINE_TEST_DIR/bad.log" ||
    wine_fail "the failing picture was not named: $(cat "$WINE_TEST_DIR/bad.log")"
[ ! -e "$WINE_TEST_DIR/bad programs" ] || wine_fail "a failing set wrote $WINE_TEST_DIR/bad programs"
wine_log "a folder with programs and a set that fails its check are refused, nothing written"
