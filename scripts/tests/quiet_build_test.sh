#!/bin/bash
# scripts/quiet-build.sh on a small project of its own, with each generator:
# what it prints, its exit status, and when it starts CMake and the build
# tool at all (a cmake on PATH that records its calls).
#   quiet_build_test.sh SOURCE_DIR
set -u
src=$(cd "$1" && pwd)
source "$src/packaging/tests/checks.sh"  # fail, expect_eq, finish
quiet=$src/scripts/quiet-build.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
real_cmake=$(command -v cmake)
cat >"$work/bin/cmake" <<TOOL
#!/bin/sh
echo "cmake \$*" >>"$work/calls"
exec "$real_cmake" "\$@"
TOOL
chmod +x "$work/bin/cmake"

# Runs quiet-build.sh in the project; sets out (standard output and error),
# status and calls (how many times cmake was started).
build() {
    : >"$work/calls"
    out=$(cd "$project" && PATH=$work/bin:$PATH "$quiet" "$@" 2>&1)
    status=$?
    calls=$(wc -l <"$work/calls")
}

expect_none_of() {  # what, text; the build tools' chatter
    local line
    while IFS= read -r line; do
        [[ -z $line ]] || fail "$1: [$line] in [$2]"
    done < <(grep -E 'Built target|Scanning dependencies|Entering directory|Leaving directory|no work to do' <<<"$2")
}

# Generator | build tree (relative to the project, or absolute)
while IFS='|' read -r generator tree; do
    project=$work/project-${generator// /-}
    mkdir -p "$project/other"
    tree=${tree//@/$project}
    cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(quiet C)
message(STATUS "Test display: here")
add_compile_options(-Wall)
set(GREETING "hello" CACHE STRING "A setting of the build")
add_executable(hello hello.c)
# A target that changes a file of the source tree while it is built.
add_custom_target(toucher COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_SOURCE_DIR}/touched.txt)
CMAKE
    printf 'int main(void) { return 0; }\n' >"$project/hello.c"
    # Another build tree beside: what happens in it changes nothing here.
    touch "$project/other/CMakeCache.txt"
    hello=$tree/hello
    [[ $hello == /* ]] && built=$hello || built=$project/$hello
    what="$generator, $tree"

    build --output "$hello" "$tree" hello 2 -G "$generator"
    expect_eq "status of the first build ($what)" "0" "$status"
    [[ $out == "Configuring $tree ..."$'\n'"-- Test display: here"$'\n'* ]] ||
        fail "first build ($what) does not start with the configure lines: [$out]"
    [[ $out == *"Building C object"*"Linking C executable"* ]] || fail "first build ($what) shows no work: [$out]"
    expect_none_of "first build ($what)" "$out"
    [[ -x $built ]] || fail "no $hello after the first build"

    # Nothing changed: nothing said, no cmake started, in that tree or beside.
    touch "$project/other/CMakeCache.txt" "$project/other/log.txt"
    build --output "$hello" "$tree" hello 2
    expect_eq "output and cmake calls with nothing changed ($what)" "0 0 " "$status $calls $out"

    # A source changed: cmake builds it, quietly.
    sleep 0.01; touch "$project/hello.c"
    build --output "$hello" "$tree" hello 2
    expect_eq "status after a change ($what)" "0" "$status"
    [[ $out == *"Building C object"* ]] || fail "after a change ($what), no build shown: [$out]"
    expect_none_of "after a change ($what)" "$out"
    ((calls >= 1)) || fail "after a change ($what), cmake was not started"

    # The output gone: built again.
    rm "$built"
    build --output "$hello" "$tree" hello 2
    [[ $status == 0 && -x $built ]] || fail "a removed $hello is not built again: [$out]"

    # A warning shows; an error shows, fails, and is not forgotten: the next
    # run builds again.
    sleep 0.01; printf 'int main(void) { int unused; return 0; }\n' >"$project/hello.c"
    build "$tree" hello 2 -G "$generator"
    [[ $status == 0 && $out == *"warning: unused variable"* ]] || fail "no warning shown ($what): [$out]"
    sleep 0.01; printf 'int main(void) { return nothing; }\n' >"$project/hello.c"
    build "$tree" hello 2
    [[ $status != 0 && $out == *"error:"*"nothing"* ]] || fail "the error is not shown and failed ($what): [$out]"
    build "$tree" hello 2
    [[ $status != 0 && $calls -ge 1 ]] || fail "after a failed build ($what), the next one is skipped: [$out]"

    # A file changed while the build ran is seen the next time.
    build "$tree" toucher 2
    expect_eq "status of the toucher ($what)" "0" "$status"
    build "$tree" toucher 2
    ((calls >= 1)) || fail "a file changed during the build ($what) was not seen by the next"

    # The cache changed (cmake -D...): built again.
    build "$tree" toucher 2
    (cd "$project" && "$real_cmake" -DGREETING=hi "$tree" >/dev/null)
    printf 'int main(void) { return 0; }\n' >"$project/hello.c"
    build --output "$hello" "$tree" hello 2
    build --output "$hello" "$tree" hello 2
    expect_eq "cmake calls with nothing changed after the fix ($what)" "0" "$calls"
    sleep 0.01; (cd "$project" && "$real_cmake" -DGREETING=hey "$tree" >/dev/null)
    build --output "$hello" "$tree" hello 2
    ((calls >= 1)) || fail "a changed cache ($what) was not seen"
done <<TREES
Unix Makefiles|out/make
Ninja|@/out/ninja
TREES

finish
