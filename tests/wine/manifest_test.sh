#!/usr/bin/env bash
# The application manifest of every .exe the windows preset builds, read back as the
# system's resource loader finds it (maskface-read-manifest): exactly one manifest
# resource, number 1, which declares Windows Vista to 11, system DPI awareness and
# the execution level asInvoker, and no dependency on Common Controls 6
# (check_manifest.py). Under Wine set to Windows 10, GetVersionExA then answers 10.
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/lib.sh"
wine_test_begin manifest

reader="$WINE_BUILD/tests/maskface-read-manifest.exe"
[ -f "$reader" ] || wine_fail "no $reader; build the windows preset first"
# The release zip's staging folder (_CPack_Packages) holds copies of the programs.
mapfile -t programs < <(find "$WINE_BUILD" -name '*.exe' -not -path '*/CMakeFiles/*' \
    -not -path '*/_CPack_Packages/*' | sort)
for expected in maskface maskface-operator maskface-framelocked maskface-results maskface-stimuli \
    maskface-texts maskface-timingcheck \
    maskface-bench; do
    printf '%s\n' "${programs[@]}" | grep -q "/$expected\.exe$" ||
        wine_fail "$expected.exe is not in the build"
done

# The English programs (english/) bear the same names as the Norwegian ones, so
# each folder's programs are read apart, their manifests written to a folder of
# their own. The reader's listing of the last call stays in `listing`.
read_manifests() {  # OUT_FOLDER PROGRAM...
    local out="$1"
    shift
    mkdir -p "$out"
    listing="$(wine "$reader" "$out" "$@" </dev/null 2>&1 | tr -d '\r')" ||
        wine_fail "the reader failed: $listing"
    local exe name resources
    for exe in "$@"; do
        name="$(basename "$exe")"
        # The reader's lines about this program: those after its "program" line.
        resources="$(awk -v name="$name" '$1 == "program" { mine = ($2 == name); next }
            mine && $1 == "manifest"' <<<"$listing")"
        [ "$(wc -l <<<"$resources")" = 1 ] && [[ "$resources" == "manifest 1 "* ]] ||
            wine_fail "$exe has manifest resources \"${resources//$'\n'/, }\", not the one resource 1"
        checks+=("${exe#"$WINE_BUILD"/}=$out/$name.manifest")
    done
}
checks=()
mapfile -t english < <(printf '%s\n' "${programs[@]}" | grep '/english/' || true)
mapfile -t others < <(printf '%s\n' "${programs[@]}" | grep -v '/english/')
[ ${#english[@]} -gt 0 ] || wine_fail "no English programs in $WINE_BUILD/english"
read_manifests "$WINE_TEST_DIR/english" "${english[@]}"
read_manifests "$WINE_TEST_DIR" "${others[@]}"
python3 "$here/check_manifest.py" "${checks[@]}" >&2 || wine_fail "a manifest lacks what it must say"
wine_log "each carries the one manifest: ${programs[*]##*/}"

# The reader carries the same manifest: Windows 10 tells it its own version.
version="$(sed -n 's/^version //p' <<<"$listing")"
[[ "$version" == 10.0.* ]] || wine_fail "GetVersionExA answers \"$version\", not 10.0"
wine_log "GetVersionExA answers $version to a program with the manifest"
