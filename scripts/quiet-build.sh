#!/bin/sh
# Builds one target of a CMake build tree and prints only what matters: what
# is being built or linked, warnings and errors, whatever the generator
# (Unix Makefiles, Ninja). Configures the tree first if it has no cache yet
# (the configure step's own lines go to a log, shown whole when it fails);
# after that the build tool configures again by itself when a CMakeLists.txt
# changes.
#
# When no file of the source tree (the current directory, less .git and the
# build trees in it) and not the tree's cache is newer than the target's last
# successful build, and its OUTPUT is there, the build tool is not even
# started: nothing can have changed for it. The time of that build is the
# time it started, so that a file changed while it ran is built the next time.
#
#   quiet-build.sh [--output OUTPUT] BUILD_DIR TARGET JOBS [CMAKE_OPTION]...
set -u

output=""
if [ "${1-}" = "--output" ]; then
    output=$2
    shift 2
fi
dir=${1%/} target=$2 jobs=$3
shift 3
stamps="$dir/quiet-build"
stamp="$stamps/$target.stamp"

# Is there a file newer than the stamp that the build might read?
changed() {
    [ -f "$stamp" ] && [ -f "$dir/CMakeCache.txt" ] || return 0
    [ -z "$output" ] || [ -e "$output" ] || return 0
    [ -n "$(find "$dir/CMakeCache.txt" -newer "$stamp")" ] && return 0
    # Leave out the build trees: this one (when it is inside the source
    # tree) and every folder directly here that holds a CMake cache.
    set -- -path ./.git -prune
    case $dir in
        /*) case $dir in "$PWD"/*) set -- "$@" -o -path "./${dir#"$PWD"/}" -prune ;; esac ;;
        *) set -- "$@" -o -path "./${dir#./}" -prune ;;
    esac
    for tree in */CMakeCache.txt; do
        [ -f "$tree" ] && set -- "$@" -o -path "./${tree%/CMakeCache.txt}" -prune
    done
    [ -n "$(find . \( "$@" \) -o -newer "$stamp" -print -quit 2>/dev/null)" ]
}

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
elif ! changed; then
    exit 0
fi

mkdir -p "$stamps"
started="$stamps/$target.started"
: >"$started"

# The build's status, through the filter that drops the build tools' chatter:
# make's per-target and directory lines, ninja's "no work to do".
status=$( { { cmake --build "$dir" -j "$jobs" --target "$target" 2>&1
              echo $? >&3; } |
            grep -v -E '^\[ *[0-9]+%\] Built target |Scanning dependencies of target|Consolidate compiler generated dependencies|(Entering|Leaving) directory|^ninja: no work to do' >&4
          } 3>&1) 4>&1
if [ "$status" -eq 0 ]; then
    mv -f "$started" "$stamp"
else
    rm -f "$started" "$stamp"
fi
exit "$status"
