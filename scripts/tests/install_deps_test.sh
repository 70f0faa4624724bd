#!/bin/bash
# What `make deps` and `make run` ask the package manager for, as it sees it:
# a dpkg-query that knows only the packages given as installed, and an
# apt-get that records what it is asked and where its output goes. Nothing
# is installed.
#   install_deps_test.sh SOURCE_DIR
set -u
unset MAKEFLAGS MFLAGS MAKELEVEL  # a make of its own, not the one running the tests
src=$(cd "$1" && pwd)
source "$src/packaging/tests/checks.sh"  # fail, expect_eq, expect_has_words, finish

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake=$work/bin
mkdir "$fake" "$work/tmp"

cat >"$fake/dpkg-query" <<'TOOL'
#!/bin/bash
# dpkg-query -W -f='${Package} ${Status}\n' PACKAGE...: the packages of
# $FAKE_INSTALLED, a line each, installed ("name") or in the state given
# ("name=deinstall ok config-files"); for the others, dpkg's message and
# status 1.
echo "dpkg-query $*" >>"$FAKE_CALLS"
status=0
for p in "${@:3}"; do
    known=$(grep -E "^$p(=|\$)" "$FAKE_INSTALLED")
    if [[ -n $known ]]; then
        state=${known#*=}
        [[ $known == *=* ]] || state="install ok installed"
        echo "$p $state"
    else
        echo "dpkg-query: no packages found matching $p" >&2
        status=1
    fi
done
exit $status
TOOL
cat >"$fake/apt-get" <<'TOOL'
#!/bin/bash
# Records the command and where its standard output goes; "install" fails
# the first $FAKE_INSTALL_FAILURES times.
echo "apt-get $* > $(readlink /proc/$$/fd/1)" >>"$FAKE_CALLS"
if [[ $1 == install ]]; then
    count=$(grep -c '^apt-get install' "$FAKE_CALLS")
    if ((count <= ${FAKE_INSTALL_FAILURES:-0})); then
        echo "E: Unable to locate package (fake failure $count)"
        exit 100
    fi
fi
exit 0
TOOL
printf '#!/bin/sh\necho 0\n' >"$fake/id"  # root, so no sudo
chmod +x "$fake"/*

export FAKE_CALLS=$work/calls FAKE_INSTALLED=$work/installed TMPDIR=$work/tmp

# Runs COMMAND... with the fakes first on PATH, nothing installed but the
# packages of $INSTALLED; sets out, err, status, and asked: the packages
# apt-get was asked to install (sorted, one line).
run_with_fakes() {
    : >"$FAKE_CALLS"
    tr ' _' '\n ' <<<"${INSTALLED:-}" >"$FAKE_INSTALLED"
    out=$(PATH=$fake:$PATH "$@" 2>"$work/err")
    status=$? err=$(cat "$work/err")
    asked=$(sed -n 's/^apt-get install -y --no-install-recommends \(.*\) > .*/\1/p' "$FAKE_CALLS" |
        tail -n 1 | tr ' ' '\n' | sort | tr '\n' ' ')
}

readonly EXTRAS="emscripten chromium valgrind lintian kitty xterm"

# -- what each goal asks for, on a machine with nothing installed -----------------
# Goal | packages asked for | packages not asked for
while IFS='|' read -r goal wanted unwanted; do
    run_with_fakes make -s -C "$src" --no-print-directory deps DEPS_FOR="$goal"
    expect_eq "exit status of make deps DEPS_FOR=$goal" "0" "$status"
    expect_has_words "packages make $goal asks for" "$wanted" "$asked"
    for p in $unwanted; do
        [[ " $asked " != *" $p "* ]] || fail "make $goal asks for $p: [$asked]"
    done
    expect_eq "dpkg-query calls for make $goal" "1" "$(grep -c '^dpkg-query' "$FAKE_CALLS")"
done <<EOF2
run|build-essential cmake pkg-config libpng-dev libsdl2-dev libgif-dev libwebp-dev libavcodec-dev zlib1g-dev|$EXTRAS libgtest-dev libbenchmark-dev clang help2man python3 tmux
test|$EXTRAS cmake libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev clang help2man tmux xvfb ninja-build|
build|cmake libgtest-dev libbenchmark-dev help2man libvterm-dev|emscripten chromium clang
web|cmake emscripten node-acorn chromium|lintian valgrind kitty xterm libgtest-dev
package|cmake lintian help2man dpkg-dev fakeroot man-db|emscripten chromium valgrind kitty xterm libgtest-dev
bench|cmake libbenchmark-dev libgtest-dev python3|emscripten chromium clang
fuzz|cmake clang libclang-rt-14-dev|emscripten chromium lintian kitty xterm
EOF2

# `make run` itself asks for the run group only: run as it is, on a machine
# where nothing is installed and apt-get fails, so that it stops there.
expect_eq "install-deps in make run" "./scripts/install-deps.sh run" \
    "$(make -n -C "$src" --no-print-directory run BUILD_DIR="$work/build" | grep install-deps)"
FAKE_INSTALL_FAILURES=2 run_with_fakes make -s -C "$src" --no-print-directory run BUILD_DIR="$work/build"
expect_eq "exit status of make run when apt-get fails" "2" "$status"
expect_has_words "packages make run asks for" "build-essential cmake libsdl2-dev libpng-dev" "$asked"
for p in $EXTRAS libgtest-dev libbenchmark-dev clang help2man; do
    [[ " $asked " != *" $p "* ]] || fail "make run asks for $p: [$asked]"
done
[[ ! -e $work/build ]] || fail "make run went on to build after apt-get failed"

# The script alone: the run group, and every group when given none.
run_with_fakes "$src/scripts/install-deps.sh" run
expect_eq "exit status of install-deps.sh run" "0" "$status"
for p in $EXTRAS; do
    [[ " $asked " != *" $p "* ]] || fail "install-deps.sh run asks for $p"
done
run_with_fakes "$src/scripts/install-deps.sh" fuzz
expect_eq "what install-deps.sh says" "install-deps: installing Debian packages: clang libclang-rt-14-dev
install-deps: done" "$out"
run_with_fakes "$src/scripts/install-deps.sh"
expect_has_words "install-deps.sh with no group" "$EXTRAS cmake libgtest-dev" "$asked"

# -- what is there already ---------------------------------------------------------
# Everything installed: one question to dpkg, no apt-get, not a word.
INSTALLED=$(sed -e 's/#.*//' -e '/^\[/d' "$src/scripts/packages.txt" | tr -s ' \n' '  ')
run_with_fakes "$src/scripts/install-deps.sh" run test
expect_eq "exit status with everything installed" "0" "$status"
expect_eq "output with everything installed" "" "$out$err"
expect_eq "calls with everything installed" "1 0" \
    "$(grep -c '^dpkg-query' "$FAKE_CALLS") $(grep -c '^apt-get' "$FAKE_CALLS")"
# Removed with its configuration files left, or unpacked and not set up:
# not installed.
INSTALLED="clang=deinstall_ok_config-files libclang-rt-14-dev=install_ok_unpacked"
run_with_fakes "$src/scripts/install-deps.sh" fuzz
expect_eq "packages asked for beside half-installed ones" "clang libclang-rt-14-dev " "$asked"
# Some installed: only the others are asked for.
INSTALLED="python3 dpkg-dev fakeroot help2man"
run_with_fakes "$src/scripts/install-deps.sh" package
expect_eq "packages asked for beside those installed" \
    "appstream autopkgtest bash-completion debhelper desktop-file-utils imagemagick lintian man-db " "$asked"
INSTALLED=""

# -- failures --------------------------------------------------------------------
run_with_fakes "$src/scripts/install-deps.sh" run nonsense
expect_eq "exit status for an unknown group" "2" "$status"
expect_eq "message for an unknown group" "install-deps: no group \"nonsense\" in $src/scripts/packages.txt" "$err"
expect_eq "apt-get calls for an unknown group" "0" "$(grep -c '^apt-get' "$FAKE_CALLS")"

# A stale package list: the first install fails, the lists are updated, the
# second succeeds, and apt-get's chatter is not shown.
FAKE_INSTALL_FAILURES=1 run_with_fakes "$src/scripts/install-deps.sh" fuzz
expect_eq "exit status after one failed install" "0" "$status"
expect_eq "apt-get's commands after one failed install" "install update install" \
    "$(sed -n 's/^apt-get \([a-z]*\).*/\1/p' "$FAKE_CALLS" | tr '\n' ' ' | sed 's/ $//')"
expect_eq "standard error after one failed install" "" "$err"
# Two: apt-get's own lines on standard error, and failure.
FAKE_INSTALL_FAILURES=2 run_with_fakes "$src/scripts/install-deps.sh" fuzz
expect_eq "exit status after two failed installs" "1" "$status"
expect_eq "standard error after two failed installs" "E: Unable to locate package (fake failure 2)
install-deps: apt-get failed" "$err"

# apt-get's output goes to a file of mktemp's in TMPDIR, not to a name made
# from the process number, and the file is gone at the end.
logs=$(sed -n 's/^apt-get install .* > //p' "$FAKE_CALLS" | sort -u)
[[ $logs =~ ^$TMPDIR/install-deps\.[A-Za-z0-9]{8}$ ]] || fail "apt-get's log is [$logs], not a mktemp file in $TMPDIR"
expect_eq "files left in TMPDIR" "" "$(ls -A "$TMPDIR")"

finish
