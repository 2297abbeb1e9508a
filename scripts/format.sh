#!/usr/bin/env bash
# Formats every C++ source of the tree in place with the checked-in
# .clang-format (Debian's clang-format, as the format check uses).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/format-files.sh
maskface_format_files | xargs -0 clang-format -i
