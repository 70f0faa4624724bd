#!/bin/bash
# The files made in the build tree for each program: its bash completion,
# its manual page, its menu entry and icons.
#   generated_files_test.sh completion|zsh|fish|manpage|desktop|xscreensaver|metainfo PACKAGING_BUILD_DIR PROJECT_BUILD_DIR
set -u
source "$(dirname "$0")/checks.sh"

group=$1 files=$2 build=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
# Each program, its title, and what its manual page's NAME says it is.
while IFS='|' read -r program title generic what; do
    out=$files/$program bin=$build/$program/$program
    case $group in
        completion) check_completion "$out/completion" "$bin" "$program" ;;
        zsh) check_shell_completion zsh "$out/_$program" "$bin" "$program" ;;
        fish) check_shell_completion fish "$out/$program.fish" "$bin" "$program" ;;
        manpage) check_manpage "$out/$program.1.gz" "$bin" "$what" ;;
        desktop) check_desktop "$out/$program.desktop" "$out/icons" "$title" "$generic" "$bin" ;;
        xscreensaver)
            check_xscreensaver "$out/$program.xml" "$bin" "$program" "$title"
            expect_eq "xscreensaver's link to $program" "../../bin/$program" "$(readlink "$out/xscreensaver-link")" ;;
        metainfo)
            check_metainfo "$out/org.example.plasma.${program#plasma-}.metainfo.xml" "$program" "$title" \
                "$(sed -n '1s/^plasma (\([^)]*\)).*/\1/p' "$source/debian/changelog")" "$source/docs" ;;
        *) fail "no group $group" ;;
    esac
done <<'PROGRAMS'
plasma-array|Plasma: real-number table|Real-table plasma|the real-table plasma
plasma-fixed|Plasma: fixed-point table|Fixed-point plasma|the fixed-point plasma
plasma-tricks|Plasma: column and row sums|Full-screen plasma|the full-screen plasma
plasma-palette|Plasma: palette feedback|Palette plasma|the palette plasma
PROGRAMS
if [[ $group == desktop ]]; then
    for size in 16 24; do
        check_icons_differ "$size" "$files"/plasma-*/icons/${size}x$size/apps/plasma-*.png
    done
fi
finish
