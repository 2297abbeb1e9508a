#!/usr/bin/env bash
# Two builds of one source give the same release byte for byte: the Windows build the
# other tests use, and a second build tree of the same source (configured again) and the
# same stimulus pictures, packed in another time zone. Every program of the release and
# the zip with its SHA-256 sum must be identical, the zip must be named after the full
# version, and every entry of the zip must carry the commit's time. (About a minute the
# first time; later, with the second tree's objects kept, about half that.)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_test_begin reproducible

wine_release_package
version="$RELEASE_VERSION"
name="$RELEASE_NAME"

# The second tree takes the first one's stimulus pictures. It is kept from one run of the
# test to the next, so that only what changed is compiled again, but its programs and zip
# are made anew each time: the link and the packing are where times get in.
stimuli="$(sed -n 's/^MASKFACE_STIMULI_DIR:PATH=//p' "$WINE_BUILD/CMakeCache.txt")"
again="$MASKFACE_BUILD_ROOT/windows-again"
if [ "$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$again/CMakeCache.txt" 2>/dev/null)" != \
    "$wine_repo" ]; then
    rm -rf "$again"
fi
find "$again" \( -name '*.exe' -o -name 'maskface-*.zip*' \) -delete 2>/dev/null || true
(cd "$wine_repo" && cmake --preset windows -B "$again" -DBUILD_TESTING=OFF \
    -DMASKFACE_STIMULI_DIR="$stimuli") >"$WINE_TEST_DIR/again.log" 2>&1 ||
    wine_fail "the second tree did not configure:"$'\n'"$(tail -n 20 "$WINE_TEST_DIR/again.log")"
TZ=Pacific/Auckland cmake --build "$again" -j8 --target package >>"$WINE_TEST_DIR/again.log" 2>&1 ||
    wine_fail "the second tree did not build:"$'\n'"$(tail -n 20 "$WINE_TEST_DIR/again.log")"
wine_log "built $name a second time in $again"

# The programs of the release, and the zip with its sum.
compared=0
while read -r entry; do
    program="$(basename "$entry")"
    first="$(find "$WINE_BUILD" -name "$program" -not -path "*/_CPack_Packages/*" -print -quit)"
    second="$(find "$again" -name "$program" -not -path "*/_CPack_Packages/*" -print -quit)"
    [ -n "$first" ] && [ -n "$second" ] || wine_fail "$program is missing from one of the trees"
    cmp "$first" "$second" >&2 || wine_fail "$program differs between the two builds"
    compared=$((compared + 1))
done < <(cmake -E tar tf "$WINE_BUILD/$name.zip" | grep '\.exe$')
[ "$compared" -ge 5 ] || wine_fail "the zip holds only $compared programs"
for f in "$name.zip" "$name.zip.sha256"; do
    cmp "$WINE_BUILD/$f" "$again/$f" >&2 || wine_fail "$f differs between the two builds"
done
wine_log "the $compared programs, $name.zip and its sum are the same in both builds"

# The zip's name carries the commit, and its entries the commit's time (zip times are
# whole even seconds).
if commit_time="$(git -C "$wine_repo" log -1 --format=%ct 2>/dev/null)"; then
    [[ "$version" == *+* ]] || wine_fail "the version $version names no commit"
    python3 - "$WINE_BUILD/$name.zip" "$commit_time" <<'PY' || wine_fail "the zip's entry times are not the commit's"
import sys, time, zipfile
want = time.gmtime(int(sys.argv[2]) // 2 * 2)[:6]
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    if info.date_time != want:
        sys.exit(f"{info.filename}: {info.date_time}, the commit's time is {want}")
PY
    wine_log "every entry of the zip carries the commit's time"
fi
