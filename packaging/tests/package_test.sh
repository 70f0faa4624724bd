#!/bin/bash
# The .deb that `make package` builds, installed into a scratch root with
# dpkg -x and checked there: its files, its dependencies, the programs run
# from it, their manual pages, menu entries, icons and completion, and
# lintian's verdict.
#   package_test.sh PACKAGE_BUILD_DIR
set -u
source "$(dirname "$0")/checks.sh"

debs=("$1"/plasma_*.deb)
if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
    echo "FAIL: expected one plasma_*.deb in $1, found: ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}
root=$(mktemp -d)
# lintian leaves its cache of ELF facts in TMPDIR: it gets a folder of its own.
lintian_tmp=$(mktemp -d)
trap 'rm -rf "$root" "$lintian_tmp"' EXIT
dpkg -x "$deb" "$root" || fail "dpkg -x $deb"

programs="plasma-array plasma-fixed plasma-tricks plasma-palette"

# -- what the package holds ----------------------------------------------------
expected=$(
    for p in $programs; do
        echo "usr/bin/$p"
        echo "usr/share/man/man1/$p.1.gz"
        echo "usr/share/bash-completion/completions/$p"
        echo "usr/share/zsh/vendor-completions/_$p"
        echo "usr/share/fish/vendor_completions.d/$p.fish"
        echo "usr/share/applications/$p.desktop"
        echo "usr/share/xscreensaver/config/$p.xml"
        echo "usr/share/metainfo/org.example.plasma.${p#plasma-}.metainfo.xml"
        for s in $ICON_SIZES; do echo "usr/share/icons/hicolor/${s}x$s/apps/$p.png"; done
    done
    for d in README.md.gz FONT-LICENSE.gz copyright changelog.gz; do echo "usr/share/doc/plasma/$d"; done
)
expect_eq "files of $deb" "$(sort <<<"$expected")" "$(cd "$root" && find . -type f | sed 's|^\./||' | sort)"

# The run-time dependencies, as dpkg-shlibdeps found them in the programs.
depends=$(dpkg-deb -f "$deb" Depends | sed 's/ ([^)]*)//g; s/,//g')
expect_has_words "Depends of $deb" "libc6 libstdc++6 libpng16-16 libgif7 libsdl2-2.0-0 libtinfo6" "$depends"
expect_eq "Package of $deb" "plasma" "$(dpkg-deb -f "$deb" Package)"

# -- the installed programs, run from the scratch root ---------------------------
work=$root/work
mkdir "$work"
for p in $programs; do
    (cd "$work" && "$root/usr/bin/$p" --display=none --frames 3 --screenshot "$p.png" >"$p.out" 2>"$p.err")
    expect_eq "exit status of the installed $p" "0" "$?"
    expect_eq "standard error of the installed $p" "" "$(cat "$work/$p.err")"
    expect_eq "screenshot of the installed $p" "320x200" "$(identify -format '%wx%h' "$work/$p.png" 2>&1)"
done
expect_eq "first line of the installed plasma-tricks" "This program will only do one thing :(." \
    "$(head -n 1 "$work/plasma-tricks.out")"
expect_eq "last line of the installed plasma-tricks" "comments plasma@example.org is the place to write." \
    "$(tail -n 1 "$work/plasma-tricks.out")"
expect_eq "output of the installed plasma-palette" "" "$(cat "$work/plasma-palette.out")"

# The package's own test (debian/tests, as autopkgtest runs it), on the
# programs of the scratch root.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
PATH=$root/usr/bin:$PATH sh "$source_dir/debian/tests/headless" >"$root/autopkgtest" 2>&1
expect_eq "debian/tests/headless on the unpacked package" "0 all checks passed" \
    "$? $(tail -n 1 "$root/autopkgtest")"
grep FAIL "$root/autopkgtest" >&2
(cd "$source_dir" && PATH=$root/usr/bin:$PATH sh debian/tests/screensaver) >"$root/autopkgtest" 2>&1
expect_eq "debian/tests/screensaver on the unpacked package" "0 OK" "$? $(tail -n 1 "$root/autopkgtest")"
grep -E '^(FAIL|ERROR)' "$root/autopkgtest" >&2

# -- manual pages, menu entries, icons, completion from the scratch root ---------
while IFS='|' read -r p title generic what; do
    check_xscreensaver "$root/usr/share/xscreensaver/config/$p.xml" "$root/usr/bin/$p" "$p" "$title"
    # Where xscreensaver runs it from: the program itself.
    expect_eq "xscreensaver's $p" "$root/usr/bin/$p" "$(readlink -f "$root/usr/libexec/xscreensaver/$p")"
    check_metainfo "$root/usr/share/metainfo/org.example.plasma.${p#plasma-}.metainfo.xml" "$p" "$title" \
        "$(dpkg-deb -f "$deb" Version)" "$source_dir/docs"
    check_manpage "$root/usr/share/man/man1/$p.1.gz" "$root/usr/bin/$p" "$what"
    check_desktop "$root/usr/share/applications/$p.desktop" "$root/usr/share/icons/hicolor" "$title" "$generic" \
        "$root/usr/bin/$p"
    check_completion "$root/usr/share/bash-completion/completions/$p" "$root/usr/bin/$p" "$p"
    check_shell_completion zsh "$root/usr/share/zsh/vendor-completions/_$p" "$root/usr/bin/$p" "$p"
    check_shell_completion fish "$root/usr/share/fish/vendor_completions.d/$p.fish" "$root/usr/bin/$p" "$p"
done <<'PROGRAMS'
plasma-array|Plasma: real-number table|Real-table plasma|the real-table plasma
plasma-fixed|Plasma: fixed-point table|Fixed-point plasma|the fixed-point plasma
plasma-tricks|Plasma: column and row sums|Full-screen plasma|the full-screen plasma
plasma-palette|Plasma: palette feedback|Palette plasma|the palette plasma
PROGRAMS
# The installed tree as a software centre reads it: each component with its
# menu entry and icons.
report=$(appstreamcli validate-tree --pedantic --no-net --no-color "$root" 2>&1)
expect_eq "appstreamcli validate-tree --pedantic of the package" "✔ Validation was successful." "$report"
for size in 16 24; do
    check_icons_differ "$size" "$root"/usr/share/icons/hicolor/${size}x$size/apps/plasma-*.png
done
# `man plasma-tricks` finds the page where the package puts it.
expect_eq "man -w plasma-tricks" "$root/usr/share/man/man1/plasma-tricks.1.gz" \
    "$(MANPATH=$root/usr/share/man man -w plasma-tricks 2>&1)"
# bash-completion loads the file by the command's name.
expect_eq "completion loaded for plasma-tricks" "complete -F _plasma_tricks plasma-tricks" "$(
    XDG_DATA_DIRS=$root/usr/share bash -c '
        source /usr/share/bash-completion/bash_completion
        _completion_loader plasma-tricks
        complete -p plasma-tricks' 2>&1)"

# -- lintian ---------------------------------------------------------------------
TMPDIR=$lintian_tmp lintian --pedantic --fail-on error,warning "$deb" >"$root/lintian" 2>&1
status=$?
report=$(grep -v '^running with root privileges' "$root/lintian")
expect_eq "lintian's errors and warnings about $deb" "" "$(grep '^[EW]:' <<<"$report")"
expect_eq "lintian's exit status" "0" "$status"
[[ -n $report ]] && echo "lintian: $report"
finish
