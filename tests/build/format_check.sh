#!/usr/bin/env bash
# The C++ sources are kept in the checked-in .clang-format style: names every
# file that clang-format would change and fails; skipped (77) without
# clang-format. Run `scripts/format.sh` to format the tree.
#   format_check.sh SOURCE_DIR [CLANG_FORMAT]
set -uo pipefail
src="$1"
tool="${2:-clang-format}"
if ! command -v "$tool" >/dev/null; then
    echo "clang-format is not installed: the format check is skipped"
    exit 77
fi
cd "$src" || exit 1
source scripts/format-files.sh
unformatted=()
while IFS= read -r -d '' f; do
    "$tool" --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done < <(maskface_format_files)
if [ ${#unformatted[@]} -ne 0 ]; then
    echo "not in the .clang-format style (run scripts/format.sh):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "every C++ source is formatted ($("$tool" --version))"
