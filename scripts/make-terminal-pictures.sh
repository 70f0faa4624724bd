#!/bin/sh
# Makes the pictures and the table of README's "Terminal pictures": each
# program's frame 140 (headless screenshots), drawn at a terminal size as
# today's area-averaged half blocks and as the fitted half-block, quadrant and
# sextant mosaics, into docs/terminal/, and prints the table of measures.
#
#   scripts/make-terminal-pictures.sh [BUILD_DIR] [COLUMNS ROWS]   (default: build 80 24)
#
# Builds nothing: run `make build` first.
set -eu

build_dir=${1:-build}
columns=${2:-80}
rows=${3:-24}
root=$(cd "$(dirname "$0")/.." && pwd)
out_dir="$root/docs/terminal"
case $build_dir in
  /*) ;;
  *) build_dir="$root/$build_dir" ;;
esac
report="$build_dir/tests/tools/terminal_mosaic_report"
if [ ! -x "$report" ]; then
  echo "make-terminal-pictures: no $report (run 'make build' first)" >&2
  exit 2
fi
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
for program in plasma-array plasma-fixed plasma-tricks plasma-palette; do
  if [ -x "$build_dir/$program/$program" ]; then
    "$build_dir/$program/$program" --display=none --frames 140 --screenshot "$shots/$program.png" >/dev/null
  fi
done
mkdir -p "$out_dir"
"$report" "$columns" "$rows" "$out_dir" "$shots"/*.png
