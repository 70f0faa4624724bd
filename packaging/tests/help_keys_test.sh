#!/bin/bash
# What --help says Ctrl+C does in a terminal, against what it does: each
# program run in tmux, drawing, is sent one Ctrl+C; the help of one that
# ended says it ends the animation, the help of one that draws on says it
# does nothing there; three stop every program, with the status of SIGINT.
#   help_keys_test.sh PROJECT_BUILD_DIR
set -u
source "$(dirname "$0")/checks.sh"
build=$(cd "$1" && pwd)

work=$(mktemp -d)
socket=$work/tmux
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
    local deadline=$((SECONDS + $2))
    until eval "$1"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

drawing() { tmux -S "$socket" capture-pane -p -t "$1" | grep -q '▀'; }

# Program | has a prompt
while IFS='|' read -r program prompt; do
    bin=$build/$program/$program status=$work/$program.status
    tmux -S "$socket" new-session -d -s "$program" -x 100 -y 40 \
        "$bin --display=terminal --terminal-graphics=half; echo \$? >$status; sleep 60"
    if [[ $prompt == yes ]]; then
        wait_for "tmux -S $socket capture-pane -p -t $program | grep -q 'press a key'" 10 ||
            fail "$program: no prompt"
        tmux -S "$socket" send-keys -t "$program" Enter
    fi
    wait_for "drawing $program" 10 || fail "$program: not drawing"
    sleep 0.3
    tmux -S "$socket" send-keys -t "$program" C-c
    help=$("$bin" --help | tr -s ' \n' '  ')
    if wait_for "[[ -s $status ]]" 5; then
        expect_eq "exit status of $program after one Ctrl+C" "0" "$(cat "$status")"
        [[ $help == *"Terminal: Ctrl+C is a key for the program, as on a PC (it ends the animation)"* ]] ||
            fail "$program ends at one Ctrl+C, and its --help does not say so: [$help]"
    else
        [[ $help == *"Terminal: Ctrl+C is a key for the program, as on a PC (it does nothing here, like any key but Esc)"* ]] ||
            fail "$program draws on after one Ctrl+C, and its --help does not say so: [$help]"
        tmux -S "$socket" send-keys -t "$program" C-c C-c
        wait_for "[[ -s $status ]]" 5 || fail "$program: still running after three Ctrl+C"
        expect_eq "exit status of $program after three Ctrl+C" "130" "$(cat "$status" 2>/dev/null)"
    fi
    [[ $help == *"Ctrl+C three times in a row stops"* ]] || fail "$program's --help does not say three Ctrl+C stop it"
    tmux -S "$socket" kill-session -t "$program"
done <<'PROGRAMS'
plasma-array|yes
plasma-fixed|yes
plasma-tricks|yes
plasma-palette|no
PROGRAMS
finish
