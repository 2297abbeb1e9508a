#!/usr/bin/env bash
# The release as a lab gets it: the zip that the package target builds, with its SHA-256
# sum and its changelog, unpacked into a folder whose path holds a space and a Norwegian letter. The zip
# holds one folder with exactly the expected files; every program in it carries the
# version resource with the build's version, as the system's version API reads it; each
# console tool answers --version with the same version; and maskface.exe starts from
# there and ends with exit code 0 on Ctrl+Alt+click, writing nothing. In english/ the
# three participant programs carry the English catalogue and press-now picture of
# res/english/ (what maskface-texts makes of texts/en.po), the configured set's other
# pictures, and the version with the translation's mark; the English maskface.exe
# shows its first screen in English. Beside them texts/en.po, which the release's
# maskface-texts.exe passes with every screen laid out.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
wine_test_begin release

# The release is named after the programs' full version; its numbers are the project's.
wine_release_package
version="$RELEASE_VERSION"
name="$RELEASE_NAME"
number="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$WINE_BUILD/CPackConfig.cmake")"
[[ -n "$number" && ("$version" == "$number" || "$version" == "$number+"*) ]] ||
    wine_fail "the programs' version $version does not start with the project's \"$number\""
zip="$WINE_BUILD/$name.zip"
wine_log "release $name, version $version"

# The sum file names the zip and matches it.
[ -f "$zip.sha256" ] || wine_fail "no $zip.sha256"
read -r sum listed <"$zip.sha256"
[ "$listed" = "$name.zip" ] || wine_fail "the sum file names \"$listed\", not $name.zip"
[ "$sum" = "$(sha256sum "$zip" | cut -d' ' -f1)" ] || wine_fail "the SHA-256 sum does not match $zip"

# Exactly the expected files, in one folder. maskface-stimuli is in the release whenever
# the build has it.
programs=(maskface maskface-operator maskface-framelocked maskface-results maskface-timingcheck
    maskface-texts)
licences=(GPL-3.txt gcc-runtime.txt mingw-w64-runtime.txt)
english=(maskface maskface-operator maskface-framelocked)
if [ -n "$(find "$WINE_BUILD" -name maskface-stimuli.exe -print -quit)" ]; then
    programs+=(maskface-stimuli)
    licences+=(stb.txt)
fi
expected="$(
    for p in "${programs[@]}"; do echo "$name/$p.exe"; done
    echo "$name/lab-guide.html"
    echo "$name/CHANGELOG.txt"
    echo "$name/analysis/mixed_models.R"
    echo "$name/LICENSE.txt"
    for l in "${licences[@]}"; do echo "$name/licences/$l"; done
    for p in "${english[@]}"; do echo "$name/english/$p.exe"; done
    echo "$name/english/en.po"
)"
actual="$(cmake -E tar tf "$zip" | grep -v '/$')"
if [ "$(sort <<<"$actual")" != "$(sort <<<"$expected")" ]; then
    wine_fail "the zip's files differ from the expected list (< zip, > expected):"$'\n'"$(
        diff <(sort <<<"$actual") <(sort <<<"$expected") || true)"
fi
wine_log "the zip holds the ${#programs[@]} programs, the lab guide, the R script, the licence and ${#licences[@]} licence texts"

place="$WINE_TEST_DIR/Forsøk 1"
mkdir -p "$place"
(cd "$place" && cmake -E tar xf "$zip") || wine_fail "the zip did not unpack"
dir="$place/$name"

# The project's own licence, word for word the repository's.
cmp -s "$wine_repo/LICENSE" "$dir/LICENSE.txt" ||
    wine_fail "LICENSE.txt in the zip is not the repository's LICENSE"
grep -q '^MIT License$' "$dir/LICENSE.txt" &&
    grep -q '^Copyright (c) 2026 the maskface contributors$' "$dir/LICENSE.txt" ||
    wine_fail "LICENSE.txt is not the MIT licence of the maskface contributors"
cmp -s "$wine_repo/analysis/mixed_models.R" "$dir/analysis/mixed_models.R" ||
    wine_fail "analysis/mixed_models.R in the zip is not the repository's"

# What changed, word for word the repository's changelog.
cmp -s "$wine_repo/CHANGELOG.md" "$dir/CHANGELOG.txt" ||
    wine_fail "CHANGELOG.txt in the zip is not the repository's CHANGELOG.md"

# The release holds the programs as built and tested.
for p in "${programs[@]}"; do
    built="$(find "$WINE_BUILD" -name "$p.exe" -not -path "*/_CPack_Packages/*" \
        -not -path "*/english/*" -print -quit)"
    cmp -s "$built" "$dir/$p.exe" || wine_fail "$p.exe in the zip is not the built $built"
done
for p in "${english[@]}"; do
    cmp -s "$WINE_BUILD/english/$p.exe" "$dir/english/$p.exe" ||
        wine_fail "english/$p.exe in the zip is not the built one"
done

# Each program carries the project's icon, the operator build its own (the face with
# a mark), so that the two cannot be mixed up in Explorer: the icon group as wrestool
# rebuilds it into an .ico file begins with the bytes of the icon in res/.
for p in "${programs[@]}"; do
    icon="$wine_repo/res/maskface.ico"
    [ "$p" = maskface-operator ] && icon="$wine_repo/res/maskface-operator.ico"
    cmp -s -n "$(stat -c %s "$icon")" <(wrestool -x -t 14 -n 1 "$dir/$p.exe") "$icon" ||
        wine_fail "$p.exe does not carry the icon $icon"
done
cmp -s "$wine_repo/res/maskface.ico" "$wine_repo/res/maskface-operator.ico" &&
    wine_fail "the operator build's icon is the participant program's"

# Each program's version resource, read by the system in the unpacked folder.
field() { awk -F'\t' -v name="$1" '$1 == name { print $2 }' <<<"$info"; }
for p in "${programs[@]}"; do
    info="$(cd "$dir" && wine "$WINE_BUILD/tests/maskface-read-version.exe" "$p.exe" 2>&1 |
        tr -d '\r')" || wine_fail "no version resource read from $p.exe: $info"
    for want in "ProductName=maskface" "CompanyName=the maskface contributors" \
        "LegalCopyright=Copyright (c) 2026 the maskface contributors, MIT licence" \
        "ProductVersion=$version" "FileVersion=$version" \
        "OriginalFilename=$p.exe" "FileVersion-numbers=$number.0" \
        "ProductVersion-numbers=$number.0" "Translation=040904e4" "Icon=16,24,32,48,256"; do
        got="$(field "${want%%=*}")"
        [ "$got" = "${want#*=}" ] ||
            wine_fail "$p.exe: ${want%%=*} is \"$got\", expected \"${want#*=}\""$'\n'"$info"
    done
    [ -n "$(field FileDescription)" ] || wine_fail "$p.exe has no FileDescription"
    wine_log "$p.exe: version resource $version, \"$(field FileDescription)\""
done

# The English programs: a translation of the Norwegian ones, marked as such, with
# texts/en.po's catalogue and the press-now picture in its words; every other
# resource but the version and the description is the Norwegian program's.
english_sum="$(sha256sum "$wine_repo/res/english/texts.cat" | cut -d' ' -f1)"
english_version="$version.texts-en-${english_sum:0:12}"
resources() { wrestool -l "$1" | sed 's/ \[.*//'; }
for p in "${english[@]}"; do
    program="$dir/english/$p.exe"
    cmp -s <(wrestool -x --raw -t 10 -n 3100 "$program") "$wine_repo/res/english/texts.cat" ||
        wine_fail "english/$p.exe does not carry res/english/texts.cat"
    cmp -s <(wrestool -x --raw -t 2 -n 2001 "$program") \
        <(tail -c +15 "$wine_repo/res/english/stimulus_2001_press_now.bmp") ||
        wine_fail "english/$p.exe does not carry the English press-now picture"
    diff <(resources "$dir/$p.exe") <(resources "$program") >&2 ||
        wine_fail "english/$p.exe has other resources than $p.exe"
    while read -r type id language; do
        case "$type $id" in "--type=16 "* | "--type=2 --name=2001" | "--type=10 --name=3100") continue ;; esac
        cmp -s <(wrestool -x --raw "$type" "$id" "$language" "$dir/$p.exe") \
            <(wrestool -x --raw "$type" "$id" "$language" "$program") ||
            wine_fail "english/$p.exe: resource $type $id differs from $p.exe's"
    done < <(resources "$dir/$p.exe")
    info="$(cd "$dir/english" && wine "$WINE_BUILD/tests/maskface-read-version.exe" "$p.exe" 2>&1 |
        tr -d '\r')" || wine_fail "no version resource read from english/$p.exe: $info"
    for want in "ProductVersion=$english_version" "FileVersion=$english_version" \
        "OriginalFilename=$p.exe" "ProductName=maskface"; do
        got="$(field "${want%%=*}")"
        [ "$got" = "${want#*=}" ] ||
            wine_fail "english/$p.exe: ${want%%=*} is \"$got\", expected \"${want#*=}\""$'\n'"$info"
    done
    wine_log "english/$p.exe: the English texts and picture, version $english_version"
done

# The English translation beside its programs is texts/en.po, and the release's
# maskface-texts.exe passes it with every screen laid out, in the unpacked folder
# whose name has a space and an ø.
cmp -s "$dir/english/en.po" "$wine_repo/texts/en.po" || wine_fail "english/en.po is not texts/en.po"
said="$(cd "$dir" && wine ./maskface-texts.exe check 'english\en.po' 2>&1 | tr -d '\r')" ||
    wine_fail "maskface-texts.exe check english\\en.po failed: $said"
[ "$said" = "english\en.po: 33 texts, language en, every screen of every condition laid out at 96, 120 and 144 dpi: passed" ] ||
    wine_fail "maskface-texts.exe check english\\en.po said: $said"
wine_log "maskface-texts.exe check passes english\\en.po with every screen laid out"

# The console tools tell the same version.
for p in "${programs[@]}"; do
    [ "$(i686-w64-mingw32-objdump -p "$dir/$p.exe" | sed -n 's/^Subsystem\s*//p')" = \
        "00000003	(Windows CUI)" ] || continue
    said="$(cd "$dir" && wine "./$p.exe" --version 2>&1 | tr -d '\r')" ||
        wine_fail "$p.exe --version failed: $said"
    [ "$said" = "$p $version" ] || wine_fail "$p.exe --version says \"$said\", not \"$p $version\""
    wine_log "$p.exe --version: $said"
done

# maskface-stimuli.exe from the unpacked folder makes a set into a full Windows path with
# "ø" in it, given with the trailing backslash that tab completion adds, from photographs
# whose names hold "ø" too (here the drawn faces themselves, aligned already: --no-eyes).
if [[ " ${programs[*]} " == *" maskface-stimuli "* ]]; then
    for face in 2003_happy 2005_angry 2007_neutral; do
        cp "$wine_repo/res/stimulus_${face}_full.bmp" "$place/${face#*_} ø.bmp"
    done
    set_dir="$place/Ansikter ø"
    target="$(winepath -w "$place" 2>/dev/null | tr -d '\r')\\Ansikter ø\\"
    said="$(cd "$dir" && wine ./maskface-stimuli.exe make "$target" --happy "../happy ø.bmp" \
        --angry "../angry ø.bmp" --neutral "../neutral ø.bmp" --no-eyes 2>&1 </dev/null | tr -d '\r')" ||
        wine_fail "maskface-stimuli.exe make into \"$target\" failed: $said"
    [ "$(find "$set_dir" -name 'stimulus_*.bmp' | wc -l)" = 13 ] ||
        wine_fail "maskface-stimuli.exe did not write the thirteen pictures into $set_dir: $said"
    [ "$(tail -n 1 <<<"$said")" = "wrote the thirteen pictures into $target" ] ||
        wine_fail "maskface-stimuli.exe make said: $said"
    leftover="$(find "$place" -maxdepth 1 -name '*.partial*')"
    [ -z "$leftover" ] || wine_fail "maskface-stimuli.exe left $leftover behind"
    wine_log "maskface-stimuli.exe made a set in \"$target\""
fi

# The English experiment speaks English from its first screen.
wine_start "$dir/english/maskface.exe" "$dir/english"
wine_wait_control Static 'Experimental condition:\n' 30
wine_click_control Button 1
wine_wait_control Static 'Lab no. (485, 486, 487 etc.):\n'
wine_screenshot release-english-laboratory
wine_end_unsaved "$dir/english"
wine_log "english/maskface.exe's laboratory screen asks in English"

# The experiment starts from the unpacked folder and ends at once on Ctrl+Alt+click.
wine_start "$dir/maskface.exe" "$dir"
wine_wait_window maskface.exe 30
wine_wait_drawn 5 || wine_log "note: the window shows one plain colour"
wine_screenshot release-start
wine_end_unsaved "$dir"
wine_log "maskface.exe started in \"$dir\" and ended with exit code 0"
