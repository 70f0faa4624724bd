# Checks of the files made for each program (manual page, bash completion,
# menu entry, icons), shared by the test of the build tree and the test of
# the installed package. Sourced by bash; each check reports every failure
# and the script exits non-zero at the end when there was one.

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

expect_eq() {  # what, expected, actual
    [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

expect_has_words() {  # what, words expected, words given (each a space-separated list)
    local w
    for w in $2; do
        [[ " $3 " == *" $w "* ]] || fail "$1: [$w] missing from [$3]"
    done
}

finish() {
    if ((failures)); then
        echo "$failures failure(s)" >&2
        exit 1
    fi
    echo "all checks passed"
}

# The names of the options in a program's --help, as the completion offers
# them: "--name=" when written --name=ARG, else the bare name.
help_option_names() {  # program
    "$1" --help | sed -n 's/^  \(-[^ ].*\)/\1/p' | sed 's/  .*//' | tr ',' '\n' |
        sed -e 's/^ *//' -e 's/=.*/=/' -e 's/ .*//' | sort | tr '\n' ' '
}

# -- bash completion ----------------------------------------------------------

# Runs the completion function of COMPLETION_FILE for the line as typed,
# with the cursor at its end, in a bash of its own, in directory DIR; prints
# the replies sorted on one line, "nospace" first when it was asked for.
complete_line() {  # completion file, program name, dir, line
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        nospace=""
        compopt() { [[ $* == *"-o nospace"* ]] && nospace="nospace "; return 0; }
        cd "$3"
        COMP_LINE=$4 COMP_POINT=${#4} COMP_WORDS=()
        for w in $COMP_LINE; do  # bash breaks words at "=" as well
            while [[ $w == *=* ]]; do
                [[ -n ${w%%=*} ]] && COMP_WORDS+=("${w%%=*}")
                COMP_WORDS+=("=")
                w=${w#*=}
            done
            [[ -n $w ]] && COMP_WORDS+=("$w")
        done
        [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        "$(complete -p "$2" | sed "s/.* -F \([^ ]*\) .*/\1/")"
        printf "%s%s" "$nospace" "$(printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " ")" | sed "s/ *$//"
    ' complete_line "$@"
}

readonly KEY_NAMES="Enter Esc Space Tab Backspace Comma F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 Up Down Left
    Right Home End PgUp PgDn Ins Del"

check_completion() {  # completion file, program (to run), its name
    local file=$1 program=$2 name=$3 dir
    dir=$(mktemp -d)
    mkdir "$dir/frames"
    touch "$dir/shot.png" "$dir/movie.gif" "$dir/notes.txt"

    local c line expected
    # The line typed, and the replies: every one of them, sorted.
    while IFS='|' read -r line expected; do
        c=$(complete_line "$file" "$name" "$dir" "$name $line")
        expect_eq "completion of [$name $line]" "$expected" "$c"
    done <<'EOF'
--k|--keys
--d|nospace --display=
--fu|--fullscreen
--s|--scale --screenshot --set
--display t|terminal
--display=w|window
--aspect=s|square
--keys=F1|nospace F1 F10 F11 F12
--keys Pg|nospace PgDn PgUp
--keys=Enter,Pg|nospace Enter,PgDn Enter,PgUp
--keys=a,b,Ba|nospace a,b,Backspace
--keys=Nothing|nospace
--frames |
--fps=|
--scale |
--screenshot |frames shot.png
--record=|frames movie.gif
--fullscreen --screenshot=sh|shot.png
EOF

    # Every key name, every display mode, every pixel shape, every way the
    # terminal draws.
    c=$(complete_line "$file" "$name" "$dir" "$name --keys ")
    expect_has_words "key names offered by [$name --keys ]" "$KEY_NAMES" "${c#nospace }"
    c=$(complete_line "$file" "$name" "$dir" "$name --display=")
    expect_has_words "display modes offered" "auto none terminal window" "$c"
    c=$(complete_line "$file" "$name" "$dir" "$name --aspect ")
    expect_has_words "pixel shapes offered" "crt square" "$c"
    c=$(complete_line "$file" "$name" "$dir" "$name --terminal-graphics=")
    expect_has_words "terminal graphics offered" "auto kitty sixel sextant quadrant half" "$c"
    c=$(complete_line "$file" "$name" "$dir" "$name --capture-aspect=")
    expect_has_words "capture shapes offered" "exact crt" "$c"
    c=$(complete_line "$file" "$name" "$dir" "$name --record-format ")
    expect_has_words "recording formats offered" "webp gif mp4" "$c"

    # Every option of --help is offered, and nothing else.
    c=$(complete_line "$file" "$name" "$dir" "$name ")
    expect_eq "options offered by [$name ]" "nospace $(help_option_names "$program" | sed 's/ $//')" "$c"
    c=$(complete_line "$file" "$name" "$dir" "$name -")
    expect_has_words "options offered by [$name -]" "--display= --keys --frames --screenshot --record
        --fps --scale --aspect= --capture-aspect= --record-format= --fullscreen --terminal-graphics= -v --verbose
        -h --help" "${c#nospace }"

    # The program takes every value the completion offers.
    local option value
    for option in --display --aspect --capture-aspect --record-format --terminal-graphics; do
        for value in $(complete_line "$file" "$name" "$dir" "$name $option "); do
            "$program" "$option=$value" --help >/dev/null 2>&1 ||
                fail "$name refuses $option=$value, which the completion offers"
        done
    done
    "$program" --display=bogus --help >/dev/null 2>&1 && fail "$name takes --display=bogus"
    c=$(complete_line "$file" "$name" "$dir" "$name --keys ")
    c=${c#nospace }
    "$program" "--keys=${c// /,}" --help >/dev/null 2>&1 ||
        fail "$name refuses --keys=${c// /,}, the key names the completion offers"
    rm -rf "$dir"
}

# -- manual page --------------------------------------------------------------

readonly MAN_SECTIONS="NAME SYNOPSIS DESCRIPTION OPTIONS KEYS EXIT_STATUS ENVIRONMENT FILES SEE_ALSO"

check_manpage() {  # page (.1.gz), program (to run), what the NAME line says after "name - "
    local page=$1 program=$2 what=$3 name out err
    name=$(basename "$page" .1.gz)
    out=$(mktemp) err=$(mktemp)
    # One line a paragraph (no wrapping, so no hyphenation), plain ASCII.
    LC_ALL=C MANWIDTH=2000 man --warnings -l "$page" >"$out" 2>"$err" || fail "man -l $page failed"
    expect_eq "warnings from man -l $page" "" "$(cat "$err")"

    expect_eq "NAME of $page" "       $name - $what" "$(sed -n '/^NAME$/{n;p;}' "$out")"
    expect_eq "SYNOPSIS of $page" "       $name [OPTION]..." "$(sed -n '/^SYNOPSIS$/{n;p;}' "$out")"
    local s
    for s in $MAN_SECTIONS; do
        grep -qx "${s//_/ }" "$out" || fail "$page has no section ${s//_/ }"
    done

    # The OPTIONS section holds every option of --help, each with its whole
    # description, in the same order.
    local options help_entries page_entries
    options=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' "$out" | tr '\n' ' ' | tr -s ' ')
    help_entries=$("$program" --help | sed -n '/^Options:$/,/^$/p' | sed -e '1d;$d' -e 's/^  -/@-/' |
        tr -s ' \n' '  ' | tr '@' '\n' | sed -e '/^$/d' -e 's/ $//')
    while IFS= read -r entry; do
        [[ $options == *" $entry "* ]] || fail "$page: option entry [$entry] of --help is not in OPTIONS"
    done <<<"$help_entries"
    page_entries=$(grep -c '^       -' < <(sed -n '/^OPTIONS$/,/^[A-Z]/p' "$out"))
    expect_eq "option entries in OPTIONS of $page" "$(wc -l <<<"$help_entries")" "$page_entries"

    # Each section once, and no subsection: the parts of --help after its
    # options (keys, exit status) are the page's own sections, not copies.
    expect_eq "sections of $page that come twice" "" "$(grep -E '^[A-Z][A-Z ]+$' "$out" | sort | uniq -d)"
    expect_eq "subsections of $page" "" "$(grep -E '^   [^ ]' "$out")"
    local heading
    while IFS= read -r heading; do
        grep -qi "^ *$heading:" "$out" && fail "$page: a paragraph begins as its section $heading: [$(grep -i "^ *$heading:" "$out")]"
    done < <(grep -E '^[A-Z][A-Z ]+$' "$out")

    # No paragraph (a line here) stops inside a sentence: at a comma or a
    # semicolon, after a word that needs the next one, or with a parenthesis
    # open.
    local line text opens closes
    while IFS= read -r line; do
        text=${line#"${line%%[! ]*}"}
        opens=${text//[^(]/} closes=${text//[^)]/}
        if [[ $text =~ [,\;]$ || $text =~ (^|\ )(the|a|an|of|to|and|or|in|on|at|for|with|by|is|it)$ ]] ||
            ((${#opens} != ${#closes})); then
            fail "$page: a paragraph stops inside a sentence: [$text]"
        fi
    done < <(grep '^ ' "$out")

    # SEE ALSO names the other programs, not this one.
    local p see_also=""
    for p in plasma-array plasma-fixed plasma-tricks plasma-palette; do
        [[ $p == "$name" ]] || see_also+="${see_also:+, }$p(1)"
    done
    expect_eq "SEE ALSO of $page" "       $see_also" "$(sed -n '/^SEE ALSO$/{n;p;}' "$out")"
    rm -f "$out" "$err"
}

# -- menu entry and icons -----------------------------------------------------

readonly ICON_SIZES="16 22 24 32 48 64 128 256"

check_desktop() {  # .desktop file, icon theme directory (hicolor), its name, its generic name, program (to run)
    local file=$1 icons=$2 title=$3 generic=$4 program=$5 name report
    name=$(basename "$file" .desktop)
    report=$(desktop-file-validate "$file" 2>&1) || fail "desktop-file-validate $file failed"
    expect_eq "desktop-file-validate $file" "" "$report"
    local key
    for key in "Type=Application" "Name=$title" "GenericName=$generic" "Exec=$name --display=window" "Icon=$name" \
        "Terminal=false" "Comment=$("$program" --help | sed -n '2s/\.$//p')"; do
        grep -qxF "$key" "$file" || fail "$file has no line [$key]"
    done
    grep -q '^Comment=..........' "$file" || fail "$file has no Comment"

    local size png
    for size in $ICON_SIZES; do
        png=$icons/${size}x${size}/apps/$name.png
        expect_eq "size of $png" "${size}x${size}" "$(identify -format '%wx%h' "$png" 2>&1)"
    done
    # A plasma, not a blank or a black frame: many colours even when small.
    local colours
    colours=$(identify -format '%k' "$icons/32x32/apps/$name.png")
    ((colours >= 64)) || fail "$name's 32x32 icon has $colours colours"
    # At 16 and 24 pixels a motif drawn for the size: a few flat colours.
    for size in 16 24; do
        colours=$(identify -format '%k' "$icons/${size}x$size/apps/$name.png")
        ((colours >= 3 && colours <= 5)) || fail "$name's ${size}x$size icon has $colours colours, not a motif's 3 to 5"
    done
}

# The small icons of the programs tell them apart: any two differ in at
# least a third of their pixels.
check_icons_differ() {  # size, icon file...
    local size=$1 a b differ
    shift
    for a in "$@"; do
        for b in "$@"; do
            [[ $a < $b ]] || continue
            differ=$(compare -metric AE "$a" "$b" null: 2>&1)
            ((${differ%%.*} * 3 >= size * size)) || fail "$size-pixel icons $a and $b differ in only $differ pixels"
        done
    done
}

# -- xscreensaver's settings ----------------------------------------------------

# The settings file of a program: well-formed, named after it, its command
# with --root, and every option it sets one the program takes.
check_xscreensaver() {  # settings file (.xml), program (to run), its name, its title
    local file=$1 program=$2 name=$3 title=$4 report
    report=$(/usr/bin/python3 - "$file" <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(root.tag, root.get("name"), "|", root.get("_label"), "|", root.find("command").get("arg"))
for number in root.iter("number"):
    print("number", number.get("arg"), number.get("low"), number.get("high"), number.get("default"))
for boolean in root.iter("boolean"):
    print("boolean", boolean.get("arg-set"))
print("description", root.find("_description").text.strip())
PY
    ) || fail "$file is not well-formed"
    expect_eq "settings of $file" "screensaver $name | $title | --root
number --fps % 10 140 70
boolean --aspect=square
description $("$program" --help | sed -n 2p)" "$report"
    local args
    for args in "--root --fps 10" "--root --fps 140" "--root --aspect=square"; do
        # shellcheck disable=SC2086
        "$program" $args --help >/dev/null 2>&1 || fail "$name refuses [$args], which $file sets"
    done
}

# -- AppStream ----------------------------------------------------------------------

# A program's component: valid to the last pedantic remark, named and
# launched as the program, with the screenshot docs/ holds for it.
check_metainfo() {  # metainfo file, its name, title, version, docs directory
    local file=$1 name=$2 title=$3 version=$4 docs=$5 report
    report=$(appstreamcli validate --pedantic --no-net --no-color "$file" 2>&1)
    expect_eq "appstreamcli validate --pedantic $file" "✔ Validation was successful." "$report"
    report=$(/usr/bin/python3 - "$file" <<'PY'
import sys
import xml.etree.ElementTree as ET
c = ET.parse(sys.argv[1]).getroot()
print(c.get("type"), c.findtext("id"), "|", c.findtext("name"), "|", c.find("launchable").get("type"),
      c.findtext("launchable"), c.findtext("provides/binary"), c.find("content_rating").get("type"),
      c.find("releases/release").get("version"))
print(c.findtext("screenshots/screenshot/image").rsplit("/", 1)[-1])
PY
    ) || fail "$file is not well-formed"
    expect_eq "component of $file" "desktop-application org.example.plasma.${name#plasma-} | $title | desktop-id \
$name.desktop $name oars-1.1 $version
$name.webp" "$report"
    [[ -f $docs/$name.webp ]] || fail "$file shows docs/$name.webp, which is not there"
}

# -- zsh and fish completion ------------------------------------------------------

# The replies of zsh's completion (zsh_complete.zsh) or fish's (complete -C)
# for the line as typed, sorted on one line.
zsh_line() {  # completion file, dir, line
    local fpath_dir
    fpath_dir=$(mktemp -d)
    cp "$1" "$fpath_dir/_${3%% *}"
    timeout 30 zsh -f "$(dirname "${BASH_SOURCE[0]}")/zsh_complete.zsh" "$fpath_dir" "$2" "$3"
    rm -rf "$fpath_dir"
}
fish_line() {  # completion file, dir, line
    (cd "$2" && timeout 30 fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$1" "$3") |
        cut -f1 | sort | tr '\n' ' ' | sed 's/ $//'
}

check_shell_completion() {  # zsh|fish, completion file, program (to run), its name
    local shell=$1 file=$2 program=$3 name=$4 dir c line zsh_expected fish_expected
    dir=$(mktemp -d)
    mkdir "$dir/frames"
    touch "$dir/shot.png" "$dir/movie.gif" "$dir/notes.txt"
    # The line typed, and the replies of zsh and of fish (fish names the
    # option with the value it completes, and directories with their "/").
    while IFS='|' read -r line zsh_expected fish_expected; do
        c=$("${shell}_line" "$file" "$dir" "$name $line")
        if [[ $shell == zsh ]]; then
            expect_eq "zsh completion of [$name $line]" "$zsh_expected" "$c"
        else
            expect_eq "fish completion of [$name $line]" "$fish_expected" "$c"
        fi
    done <<'EOF_CASES'
--k|--keys|--keys
--fu|--fullscreen|--fullscreen
--s|--scale --screenshot --set|--scale --screenshot --set
--display t|terminal|terminal
--display=w|window|--display=window
--aspect=s|square|--aspect=square
--keys=F1|F1 F10 F11 F12|--keys=F1 --keys=F10 --keys=F11 --keys=F12
--keys Pg|PgDn PgUp|PgDn PgUp
--keys=Enter,Pg|PgDn PgUp|--keys=Enter,PgDn --keys=Enter,PgUp
--frames ||
--fps=||
--screenshot |frames shot.png|frames/ shot.png
--record=|frames movie.gif|--record=frames/ --record=movie.gif
--fullscreen --screenshot=sh|shot.png|--screenshot=shot.png
EOF_CASES

    # Every key name, every display mode and terminal drawing.
    c=$("${shell}_line" "$file" "$dir" "$name --keys ")
    expect_has_words "$shell: key names offered by [$name --keys ]" "$KEY_NAMES" "$c"
    c=$("${shell}_line" "$file" "$dir" "$name --display ")
    expect_eq "$shell: display modes offered" "auto none terminal window" "$c"
    c=$("${shell}_line" "$file" "$dir" "$name --terminal-graphics ")
    expect_eq "$shell: terminal graphics offered" "auto half kitty quadrant sextant sixel" "$c"

    # Every option of --help is offered, and nothing else.
    local options
    options=$(help_option_names "$program" | tr -d '=' | tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ' |
        sed 's/ $//')
    c=$("${shell}_line" "$file" "$dir" "$name -" | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
    expect_eq "$shell: options offered by [$name -]" "$options" "$c"
    rm -rf "$dir"
}
