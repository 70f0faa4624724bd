#!/bin/sh
# make bench: the frame functions on one core, the parallel renderer on
# several, the backends, the whole programs headless on the same core, and the
# tables of the results.
#
# Usage: bench/run.sh BUILD_DIR OUT_DIR
# BENCH_CORE (default: the idlest core now) and BENCH_CORES (default: the
# eight idlest) are worked out once here, so every step and the report name
# the cores that ran; BENCH_ARGS go to every benchmark binary.
set -eu
build=$1
out=$2
core=${BENCH_CORE:-$(python3 bench/quiet_core.py)}
cores=${BENCH_CORES:-$(python3 bench/quiet_core.py 8)}
args=${BENCH_ARGS:---benchmark_repetitions=5}
mkdir -p "$out"

echo "Running the frame functions on core $core (details in $out/frames.txt) ..."
# shellcheck disable=SC2086  # the arguments are a list
taskset -c "$core" "$build/bench/plasma_bench" $args --benchmark_out="$out/frames.json" \
  --benchmark_out_format=json >"$out/frames.txt" 2>&1

echo "Running the parallel renderer on cores $cores (details in $out/cores.txt) ..."
# shellcheck disable=SC2086
taskset -c "$cores" "$build/bench/plasma_bench_cores" $args --benchmark_out="$out/cores.json" \
  --benchmark_out_format=json >"$out/cores.txt" 2>&1

backends=
if [ -x "$build/bench/plasma_bench_backends" ]; then
  echo "Running the backends on core $core (details in $out/backends.txt) ..."
  # shellcheck disable=SC2086
  taskset -c "$core" "$build/bench/plasma_bench_backends" $args --benchmark_out="$out/backends.json" \
    --benchmark_out_format=json >"$out/backends.txt" 2>&1
  backends=$out/backends.json
else
  rm -f "$out/backends.json"
fi

echo "Running the programs headless on core $core ..."
PLASMA_BENCH_CORE=$core python3 bench/whole_program.py "$build" "$out/whole_program.json"

python3 bench/report.py --core "$core" --cores "$cores" "$out/frames.json" "$out/whole_program.json" \
  "$out/cores.json" $backends | tee "$out/report.txt"
