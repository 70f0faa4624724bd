#!/bin/zsh -f
# What zsh's completion offers at the end of a command line: the matches
# the completion functions add, sorted, on one line. Types the line and Tab
# into an interactive zsh in a pseudo-terminal, with the completion files of
# FPATH_DIR first, in directory DIR.
#   zsh_complete.zsh FPATH_DIR DIR LINE
emulate -L zsh
zmodload zsh/zpty || exit 1
fpath_dir=$1 dir=$2 line=$3
out=$(mktemp -d) || exit 1
trap 'zpty -d complete 2>/dev/null; rm -rf $out' EXIT
cat >$out/setup.zsh <<SETUP
PS1='' PROMPT_EOL_MARK=''
unset zle_bracketed_paste
cd ${(q)dir}
fpath=(${(q)fpath_dir} \$fpath)
autoload -Uz compinit
compinit -u -D
zstyle ':completion:*' list-prompt ''
LISTMAX=100000
# Each match added (not those only looked up: -O, -A, -D), written down.
compadd() {
    if (( \${@[(I)-[OAD]]} )); then
        builtin compadd "\$@"
        return
    fi
    local -a hits
    builtin compadd -O hits "\$@"
    print -rl -- \$hits >>${(q)out}/matches
    builtin compadd "\$@"
}
print ready >${(q)out}/ready
SETUP
: >$out/matches
zpty complete zsh -f -i
zpty -w complete "source ${(q)out}/setup.zsh"
# Typed only once the prompt is back: zsh drops what came before its editor
# started.
wait_for() {
    local i
    for i in {1..200}; do
        [[ -s $1 ]] && return 0
        zpty -r -t complete junk 2>/dev/null
        sleep 0.05
    done
    print -u2 "zsh_complete: no answer"
    exit 1
}
wait_for $out/ready
zpty -r -t complete junk 2>/dev/null
sleep 0.2
zpty -w -n complete "$line"$'\t'
# After the Tab, a command of its own: it runs once the completion is done.
zpty -w complete $'\C-e\C-u'"print done >${(q)out}/done"
wait_for $out/done
sort -u $out/matches | grep -v '^$' | tr '\n' ' ' | sed 's/ $//'
