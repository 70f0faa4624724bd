#!/bin/sh
# Installs the Debian packages of the given groups of scripts/packages.txt
# (run, test, bench, fuzz, package, web; all of them when none is given) that
# are not installed yet, and says which ones it installs. Uses sudo when not
# root. With everything there it asks dpkg once and says nothing.
#
#   install-deps.sh [GROUP]...
set -eu

here=$(dirname "$0")
list="$here/packages.txt"

# The packages of the groups asked for, each once; an unknown group is an error.
packages=$(awk -v asked=" $* " '
    { sub(/#.*/, ""); sub(/[ \t]+$/, "") }
    /^\[[a-z]+\]$/ { group = substr($0, 2, length($0) - 2); known[group] = 1; next }
    NF == 0 { next }
    group == "" { printf "install-deps: %s:%d: a package before any [group]\n", FILENAME, NR > "/dev/stderr"
                  bad = 1; exit }
    asked == "  " || index(asked, " " group " ") { for (i = 1; i <= NF; i++) if (!seen[$i]++) print $i }
    END {
        if (bad) exit 2
        n = split(asked, want, " ")
        for (i = 1; i <= n; i++) if (!(want[i] in known)) {
            printf "install-deps: no group \"%s\" in %s\n", want[i], FILENAME > "/dev/stderr"
            bad = 1
        }
        if (bad) exit 2
    }' "$list") || exit 2
[ -n "$packages" ] || exit 0

# One question to dpkg for all of them: it prints the ones it knows and
# fails for the others, which are missing too.
# shellcheck disable=SC2086  # one word a package
missing=$(dpkg-query -W -f='${Package} ${Status}\n' $packages 2>/dev/null |
          awk -v all="$packages" '
              $2 == "install" && $3 == "ok" && $4 == "installed" { ok[$1] = 1 }
              END { n = split(all, p, " "); for (i = 1; i <= n; i++) if (!(p[i] in ok)) printf " %s", p[i] }')

if [ -z "$missing" ]; then
    exit 0
fi

echo "install-deps: installing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    sudo=""
elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
else
    echo "install-deps: need root or sudo to install:$missing" >&2
    exit 1
fi

log=$(mktemp "${TMPDIR:-/tmp}/install-deps.XXXXXXXX")
trap 'rm -f "$log"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

apt_install() {
    # shellcheck disable=SC2086
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing >"$log" 2>&1
}
if ! apt_install; then
    # The package lists may be stale on a fresh machine.
    $sudo apt-get update -q >/dev/null 2>&1 || true
    if ! apt_install; then
        cat "$log" >&2
        echo "install-deps: apt-get failed" >&2
        exit 1
    fi
fi
echo "install-deps: done"
