#!/bin/sh
# Installs the Debian packages listed in scripts/packages.txt that are not
# installed yet, and says which ones it installs. Uses sudo when not root.
set -eu

here=$(dirname "$0")
list="$here/packages.txt"

missing=""
for pkg in $(sed -e 's/#.*//' "$list"); do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $pkg" ;;
    esac
done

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

export DEBIAN_FRONTEND=noninteractive
if ! $sudo apt-get install -y --no-install-recommends $missing >/tmp/install-deps.$$.log 2>&1; then
    # The package lists may be stale on a fresh machine.
    $sudo apt-get update -q >/dev/null
    if ! $sudo apt-get install -y --no-install-recommends $missing >/tmp/install-deps.$$.log 2>&1; then
        cat /tmp/install-deps.$$.log >&2
        rm -f /tmp/install-deps.$$.log
        echo "install-deps: apt-get failed" >&2
        exit 1
    fi
fi
rm -f /tmp/install-deps.$$.log
echo "install-deps: done"
