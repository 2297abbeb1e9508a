# maskface_format_files: the C++ sources clang-format keeps, NUL-separated:
# the tracked .cpp and .h files of a git checkout, otherwise those under the
# source folders.
maskface_format_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z -- '*.cpp' '*.h'
    else
        find src tools tests bench -name '*.cpp' -print0 -o -name '*.h' -print0
    fi
}
