#!/usr/bin/env bash
# A lab's own faces, from photographs to the screen: maskface-stimuli.exe makes a set
# from three photographs (the drawn faces mirrored, enlarged, turned, with a colour
# cast and other brightness, one a JPEG on its side with an EXIF orientation), a
# Windows build is configured with that folder, and the program it builds shows the
# lab's faces at the prompts of the first trial block: the participant tells the
# prompts apart by the new set's pictures only.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
source "$here/screens.sh"
wine_test_begin own_faces

tool="$WINE_BUILD/tools/stimuli/maskface-stimuli.exe"
[ -f "$tool" ] || wine_fail "no $tool (is the windows preset built?)"
kind="$(file -b "$tool")"
[[ "$kind" == "PE32 executable (console) Intel 80386"* ]] ||
    wine_fail "maskface-stimuli.exe is not a 32-bit console program: $kind"
i686-w64-mingw32-objdump -p "$tool" | grep -qi 'DLL Name: libstdc++\|DLL Name: libgcc' &&
    wine_fail "maskface-stimuli.exe needs the compiler's DLLs"
# Kept between runs, so that the second build is incremental.
own="$MASKFACE_BUILD_ROOT/own-faces"
mkdir -p "$own"

# The photographs: PNG, JPEG stored on its side (EXIF orientation 6: turn it
# clockwise to show it), BMP; with the eye positions of each as it is shown.
photos="$WINE_TEST_DIR/photos"
mkdir -p "$photos"
face() { echo "$wine_repo/res/stimulus_$1_full.bmp"; }
convert "$(face 2003_happy)" -flop -filter Lanczos -resize 220% -fill '#e0a070' -tint 60 \
    -background '#b0b8c0' -gravity center -extent 420x640 "$photos/happy.png"
convert "$(face 2005_angry)" -flop -filter Lanczos -resize 200% -modulate 110 \
    -background '#b0b8c0' -gravity center -extent 400x600 -rotate -90 "$photos/angry.jpg"
# ImageMagick writes no EXIF block of its own: one with the orientation tag alone
# goes in after the start-of-image marker.
python3 - "$photos/angry.jpg" <<'PY'
import struct, sys
tiff = b"II*\0" + struct.pack("<IHHHIHHI", 8, 1, 0x0112, 3, 1, 6, 0, 0)
segment = b"Exif\0\0" + tiff
jpeg = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(segment) + 2)
                              + segment + jpeg[2:])
PY
[ "$(identify -format '%[orientation]' "$photos/angry.jpg")" = RightTop ] ||
    wine_fail "the JPEG has no EXIF orientation 6"
convert "$(face 2007_neutral)" -flop -filter Lanczos -resize 180% -modulate 92 \
    -background '#b0b8c0' -gravity center -extent 380x560 -type TrueColor "BMP3:$photos/neutral.bmp"
# The drawn pupils at (61, 117) and (110, 117) of 171 x 256, mirrored, scaled about
# the picture's centre and set in the middle of the photograph.
eyes() {
    python3 -c "import sys
s, w, h = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
pt = lambda x, y: (w / 2 + (171 - x - 85.5) * s, h / 2 + (y - 128) * s)
(lx, ly), (rx, ry) = pt(110, 117), pt(61, 117)
print('%.2f,%.2f,%.2f,%.2f' % (lx, ly, rx, ry))" "$@"
}
set="$own/set"
(cd "$photos" && wine "$tool" make "$set" --force --mask \
    --happy happy.png --eyes-happy "$(eyes 2.2 420 640)" \
    --angry angry.jpg --eyes-angry "$(eyes 2.0 400 600)" \
    --neutral neutral.bmp --eyes-neutral "$(eyes 1.8 380 560)") \
    >"$WINE_TEST_DIR/make.log" 2>&1 </dev/null ||
    { cat "$WINE_TEST_DIR/make.log" >&2; wine_fail "maskface-stimuli.exe make failed"; }
wine_log "$(tail -1 "$WINE_TEST_DIR/make.log" | tr -d '\r')"
cmp -s "$set/stimulus_2003_happy_full.bmp" "$wine_repo/res/stimulus_2003_happy_full.bmp" &&
    wine_fail "the made face is the drawn one"

# The second Windows build, of the participant program only, with the lab's folder.
build="$own/windows"
started=$SECONDS
cmake --preset windows -B "$build" -DMASKFACE_STIMULI_DIR="$set" -DBUILD_TESTING=OFF \
    -S "$wine_repo" >"$WINE_TEST_DIR/build.log" 2>&1 &&
    cmake --build "$build" --target maskface -j 4 >>"$WINE_TEST_DIR/build.log" 2>&1 ||
    { tail -30 "$WINE_TEST_DIR/build.log" >&2; wine_fail "the build with $set failed"; }
grep -q "all checks pass: $set" "$WINE_TEST_DIR/build.log" ||
    wine_fail "the build did not check $set"
wine_log "built maskface.exe with the lab's faces in $((SECONDS - started)) s"
# The session log names the set the program carries: the maker's line of its origin
# note, and the SHA-256 over its pictures that the command of docs/own-faces.md gives.
origin="$build/stimuli_origin/maskface_stimuli_origin.h"
set_sum="$(cd "$set" && sha256sum stimulus_*.bmp | cut -d' ' -f1 | sha256sum | cut -d' ' -f1)"
grep -qx '#define MASKFACE_STIMULI_ORIGIN "maskface-stimuli make"' "$origin" &&
    grep -qx "#define MASKFACE_STIMULI_SHA256 \"$set_sum\"" "$origin" ||
    wine_fail "the program does not name the lab's set ($set_sum):"$'\n'"$(cat "$origin")"
wine_log "the session log will name the set: maskface-stimuli make, SHA-256 $set_sum"

run="$WINE_TEST_DIR/run"
mkdir -p "$run"
wine_start "$build/maskface.exe" "$run"
wine_wait_window maskface.exe 30
screen_reach_first_block own-faces-instructions
wine_wait_control Static "$screen_left_right_label" 1

# Two trials: the participant knows only the new set's pictures, so a prompt of the
# drawn faces would leave it waiting.
python3 "$here/participant.py" --trials 2 --block 1 --feedback 1 --rt 400 \
    --image-at 554,384 --res "$set" --log "$WINE_TEST_DIR/trials.jsonl" \
    --shots "$WINE_SHOTS/own-faces" --trial-timeout 15 ||
    wine_fail "the participant did not see the lab's faces"
prompts="$(python3 -c "import json, sys
print(' '.join(json.loads(l)['prompt'] for l in open(sys.argv[1])))" "$WINE_TEST_DIR/trials.jsonl")"
wine_log "prompts seen: $prompts (the lab's faces)"

wine_click 10 10 ctrl alt
wine_wait_exit 20
[ "$WINE_EXIT" -eq 0 ] || wine_fail "maskface ended with exit code $WINE_EXIT"

# A wrong picture stops the build with its line: the set with one face made
# slightly coloured, and the program is not built from it.
bad="$WINE_TEST_DIR/bad-set"
cp -r "$set" "$bad"
python3 - "$bad/stimulus_2005_angry_full.bmp" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
data[54 + 100 * 516 + 80 * 3 + 2] ^= 0x10  # the red of one pixel
open(path, "wb").write(data)
PY
if cmake -B "$build" -DMASKFACE_STIMULI_DIR="$bad" >"$WINE_TEST_DIR/bad-build.log" 2>&1 &&
    cmake --build "$build" --target maskface >>"$WINE_TEST_DIR/bad-build.log" 2>&1; then
    wine_fail "the build went through with a coloured angry face"
fi
grep -q "^2005 stimulus_2005_angry_full.bmp .*FAIL: not grey (1 coloured pixels)" \
    "$WINE_TEST_DIR/bad-build.log" ||
    { tail -20 "$WINE_TEST_DIR/bad-build.log" >&2; wine_fail "the build did not tell the picture"; }
wine_log "the build with a coloured angry face stopped at its check"
