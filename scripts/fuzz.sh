#!/bin/sh
# Runs every fuzz target of a libFuzzer build tree side by side.
#   fuzz.sh BUILD_DIR SECONDS    (SECONDS = 0: until interrupted)
# FUZZ_SEED fixes the fuzzers' random seed (the short run of the test suite
# uses one, so that it is repeatable); without it each run explores anew.
# Each target starts from its checked-in corpus (fuzz/corpus/<target>) and
# keeps what it finds in BUILD_DIR/corpus/<target>; crashes go to
# BUILD_DIR/findings/. Exits non-zero if any target found a failure.
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$build/findings"

pids=""
for bin in "$build"/fuzz/fuzz_*; do
    [ -x "$bin" ] || continue
    name=$(basename "$bin" | sed 's/^fuzz_//')
    work="$build/corpus/$name"
    mkdir -p "$work"
    echo "fuzz: $name for ${seconds}s (0 = until interrupted)"
    "$bin" ${FUZZ_SEED:+-seed="$FUZZ_SEED"} -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$name-" "$work" "$root/fuzz/corpus/$name" \
        >"$build/findings/$name.log" 2>&1 &
    pids="$pids $!:$name"
done

status=0
for entry in $pids; do
    pid=${entry%%:*}
    name=${entry#*:}
    if wait "$pid"; then
        echo "fuzz: $name: $(grep -E 'stat::number_of_executed_units' "$build/findings/$name.log" | awk '{print $2}') runs, no failure"
    else
        echo "fuzz: $name FAILED; see $build/findings/$name.log" >&2
        tail -n 40 "$build/findings/$name.log" >&2
        status=1
    fi
done
exit $status
