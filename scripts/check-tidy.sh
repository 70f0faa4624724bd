#!/bin/sh
# The checks of .clang-tidy over every C++ file that git tracks and the build
# BUILD_DIR compiles (from its compile_commands.json): prints what they find
# and fails, or says how many files were checked. The layer probes that the
# build writes under BUILD_DIR/tests/layers/ are meant not to compile, and
# are not tracked, so they are left out.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-$(nproc)}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-tidy: no $build/compile_commands.json (configure $build first)" >&2
    exit 1
fi
list=$(mktemp)
log=$(mktemp)
trap 'rm -f "$list" "$log"' EXIT
python3 - "$build/compile_commands.json" >"$list" <<'PY'
import json, os, subprocess, sys
tracked = set(subprocess.run(["git", "ls-files", "*.cpp"], capture_output=True, text=True,
                             check=True).stdout.split())
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]))
    if path in tracked and path not in seen:
        seen.add(path)
        print(path)
PY
count=$(wc -l <"$list")
if ! xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' <"$list" >"$log" 2>&1; then
    grep -E ': (warning|error):' "$log" | sort -u >&2 || cat "$log" >&2
    echo "check-tidy: fix the findings above, or say why beside them with NOLINT" >&2
    exit 1
fi
echo "check-tidy: $count files as .clang-tidy has them"
