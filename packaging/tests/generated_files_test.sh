#!/bin/bash
# The files made in the build tree for each program: its bash completion,
# its manual page, its menu entry and icons.
#   generated_files_test.sh completion|manpage|desktop PACKAGING_BUILD_DIR PROJECT_BUILD_DIR
set -u
source "$(dirname "$0")/checks.sh"

group=$1 files=$2 build=$3
# Each program, and what its manual page's NAME says it is.
while read -r program what; do
    out=$files/$program bin=$build/$program/$program
    case $group in
        completion) check_completion "$out/completion" "$bin" "$program" ;;
        manpage) check_manpage "$out/$program.1.gz" "$bin" "$what" ;;
        desktop) check_desktop "$out/$program.desktop" "$out/icons" ;;
        *) fail "no group $group" ;;
    esac
done <<'PROGRAMS'
plasma-array the real-table plasma
plasma-fixed the fixed-point plasma
plasma-tricks the full-screen plasma
plasma-palette the palette plasma
PROGRAMS
finish
