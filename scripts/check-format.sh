#!/bin/sh
# Every C and C++ file that git tracks, as .clang-format has it: prints the
# files that differ and fails, or says how many were checked.
set -eu
cd "$(dirname "$0")/.."
files=$(git ls-files '*.c' '*.cpp' '*.h')
count=$(printf '%s\n' "$files" | wc -l)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! printf '%s\n' "$files" | xargs clang-format --dry-run --Werror 2>"$log"; then
    grep -E '^[^ ].*: (error|warning):' "$log" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
    echo "check-format: run clang-format -i on the files above" >&2
    exit 1
fi
echo "check-format: $count files as .clang-format has them"
