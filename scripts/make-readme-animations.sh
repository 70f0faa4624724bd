#!/bin/sh
# Records the short animations shown at the top of README.md, one for each
# program that has been built: docs/<program>.webp, lossless, at the true
# 70.086 frames a second of mode 13h, which browsers play at that speed.
#
#   scripts/make-readme-animations.sh [BUILD_DIR]      (default: build)
#
# Builds nothing: run `make build` first. Environment:
#   FRAMES   frames to record (default 140, two seconds)
#   FPS      the rate the durations follow (default 70: the true 70.086)
#   MAX_KB   largest file to keep (default 4096); a bigger recording is made
#            again with fewer frames
set -eu

build_dir=${1:-build}
frames=${FRAMES:-140}
fps=${FPS:-70}
max_kb=${MAX_KB:-4096}
root=$(cd "$(dirname "$0")/.." && pwd)
out_dir="$root/docs"

case $build_dir in
  /*) ;;
  *) build_dir="$root/$build_dir" ;;
esac
if [ ! -d "$build_dir" ]; then
  echo "make-readme-animations: no build directory '$build_dir' (run 'make build' first)" >&2
  exit 2
fi
mkdir -p "$out_dir"

made=0
for program in plasma-array plasma-fixed plasma-tricks plasma-palette; do
  bin="$build_dir/$program/$program"
  [ -x "$bin" ] || continue
  file="$out_dir/$program.webp"
  n=$frames
  while :; do
    # The programs that wait for a key get Enter typed for them when headless;
    # the recording ends with the stop key after n frames.
    "$bin" --display=none --fps "$fps" --frames "$n" --record "$file" >/dev/null
    kb=$(( ($(wc -c <"$file") + 1023) / 1024 ))
    if [ "$kb" -le "$max_kb" ] || [ "$n" -le 35 ]; then
      break
    fi
    n=$(( n * max_kb / kb ))
    [ "$n" -ge 35 ] || n=35
  done
  echo "$file: $n frames, $kb KB"
  made=$((made + 1))
done

if [ "$made" -eq 0 ]; then
  echo "make-readme-animations: no program built in '$build_dir'" >&2
  exit 1
fi
