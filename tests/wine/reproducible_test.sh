#!/usr/bin/env bash
# Two builds of one source give the same release byte for byte: the Windows build the
# other tests use, and a second build tree of the same source (configured again) and the
# same stimulus pictures, built with another umask (002) in another time zone and packed
# on another file system (a tmpfs, where the staged files come in another directory
# order than on the first tree's). Every program of the release and the zip with its
# SHA-256 sum must be identical, the zip must be named after the full version, and
# every entry of the zip must carry the commit's time, in the order of the names, with
# fixed modes. (About a minute the first time; later, with the second tree's objects
# kept, about half that.)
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
(umask 002 && cd "$wine_repo" && cmake --preset windows -B "$again" -DBUILD_TESTING=OFF \
    -DMASKFACE_STIMULI_DIR="$stimuli") >"$WINE_TEST_DIR/again.log" 2>&1 ||
    wine_fail "the second tree did not configure:"$'\n'"$(tail -n 20 "$WINE_TEST_DIR/again.log")"
(umask 002 && TZ=Pacific/Auckland cmake --build "$again" -j8) >>"$WINE_TEST_DIR/again.log" 2>&1 ||
    wine_fail "the second tree did not build:"$'\n'"$(tail -n 20 "$WINE_TEST_DIR/again.log")"

# Packed on a tmpfs of its own where one can be mounted, else in /dev/shm where that is
# one, else beside the first (then only the umask and the time zone differ).
packed="$WINE_TEST_DIR/packed"
mkdir -p "$packed"
staging="$WINE_TEST_DIR/staging"
mkdir -p "$staging"
if mount -t tmpfs -o size=512m maskface-staging "$staging" 2>/dev/null; then
    mounted=1
    where="a tmpfs mounted for it"
elif [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    mounted=0
    staging="$(mktemp -d /dev/shm/maskface-staging.XXXXXX)"
    where="/dev/shm (a tmpfs)"
else
    mounted=0
    where="$(stat -f -c %T "$staging") like the first tree"
fi
unstage() {
    if [ "$mounted" = 1 ]; then umount "$staging" || true; else rm -rf "$staging"; fi
}
if ! (umask 002 && cd "$again" && TZ=Pacific/Auckland cpack --config CPackConfig.cmake -B "$staging") \
    >>"$WINE_TEST_DIR/again.log" 2>&1; then
    unstage
    wine_fail "the second tree did not pack:"$'\n'"$(tail -n 20 "$WINE_TEST_DIR/again.log")"
fi
# The staged folders' own order and modes, beside the first tree's.
order() { (cd "$1" && ls -U -f . licences | grep -v '^\.\.\?$' | tr '\n' ' '); }
first_order="$(order "$WINE_BUILD/_CPack_Packages/win32/ZIP/$name")"
second_order="$(order "$staging/_CPack_Packages/win32/ZIP/$name")"
second_mode="$(stat -c %a "$staging/_CPack_Packages/win32/ZIP/$name/licences")"
cp "$staging/$name.zip" "$staging/$name.zip.sha256" "$packed/"
unstage
wine_log "built and packed $name a second time in $again, staged on $where with umask 002"
wine_log "staged order, first tree: $first_order"
wine_log "staged order, second tree: $second_order (licences/ with mode $second_mode)"

# The programs of the release, and the zip with its sum.
compared=0
while read -r entry; do
    program="${entry#*/}"
    if [[ "$program" == english/* ]]; then
        first="$WINE_BUILD/$program" second="$again/$program"
        [ -f "$first" ] && [ -f "$second" ] || first=""
    else
        first="$(find "$WINE_BUILD" -name "$program" -not -path "*/_CPack_Packages/*" \
            -not -path "*/english/*" -print -quit)"
        second="$(find "$again" -name "$program" -not -path "*/_CPack_Packages/*" \
            -not -path "*/english/*" -print -quit)"
    fi
    [ -n "$first" ] && [ -n "$second" ] || wine_fail "$program is missing from one of the trees"
    cmp "$first" "$second" >&2 || wine_fail "$program differs between the two builds"
    compared=$((compared + 1))
done < <(cmake -E tar tf "$WINE_BUILD/$name.zip" | grep '\.exe$')
[ "$compared" -ge 5 ] || wine_fail "the zip holds only $compared programs"
for f in "$name.zip" "$name.zip.sha256"; do
    cmp "$WINE_BUILD/$f" "$packed/$f" >&2 || wine_fail "$f differs between the two builds"
done
wine_log "the $compared programs, $name.zip and its sum are the same in both builds"

# The zip's name carries the commit, and its entries the commit's time (zip times are
# whole even seconds).
if commit_time="$(git -C "$wine_repo" log -1 --format=%ct 2>/dev/null)"; then
    [[ "$version" == *+* ]] || wine_fail "the version $version names no commit"
    python3 - "$WINE_BUILD/$name.zip" "$commit_time" <<'PY' || wine_fail "the zip's entry times are not the commit's"
import sys, time, zipfile
want = time.gmtime(int(sys.argv[2]) // 2 * 2)[:6]
infos = zipfile.ZipFile(sys.argv[1]).infolist()
for info in infos:
    if info.date_time != want:
        sys.exit(f"{info.filename}: {info.date_time}, the commit's time is {want}")
    mode = info.external_attr >> 16
    expected = 0o40755 if info.is_dir() else 0o100755 if info.filename.endswith(".exe") else 0o100644
    if mode != expected or info.extra:
        sys.exit(f"{info.filename}: mode {mode:o}, extra {info.extra!r}; expected {expected:o}, none")
names = [info.filename for info in infos]
if names != sorted(names):
    sys.exit(f"the entries are not in the order of their names: {names}")
PY
    wine_log "every entry of the zip carries the commit's time, a fixed mode, in the order of the names"
fi
