#!/bin/sh
# Builds one target of a CMake build tree and prints only what matters: what
# is being built or linked, warnings and errors. Configures the tree first if
# it has no cache yet (the configure step's own lines go to a log, shown
# whole when it fails).
#
#   quiet-build.sh BUILD_DIR TARGET JOBS [CMAKE_OPTION]...
set -u

dir=$1 target=$2 jobs=$3
shift 3

if [ ! -f "$dir/CMakeCache.txt" ]; then
    echo "Configuring $dir ..."
    mkdir -p "$dir"
    if ! cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
        cat "$dir/configure.log" >&2
        echo "quiet-build: configuring $dir failed" >&2
        exit 1
    fi
    # The displays this build has.
    grep -E '^-- [A-Za-z ]+ display:' "$dir/configure.log"
else
    # Again, cheaply: it picks up program directories that appeared.
    if ! cmake "$dir" >"$dir/configure.log" 2>&1; then
        cat "$dir/configure.log" >&2
        exit 1
    fi
fi

# The build's status, through the filter that drops the make chatter.
status=$( { { cmake --build "$dir" -j "$jobs" --target "$target" -- --no-print-directory 2>&1
              echo $? >&3; } |
            grep -v -E '^\[ *[0-9]+%\] Built target |Scanning dependencies of target|Consolidate compiler generated dependencies|(Entering|Leaving) directory' >&4
          } 3>&1) 4>&1
exit "$status"
