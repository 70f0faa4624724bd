#!/bin/sh
# Puts the page and the four programs of a web build into one folder that any
# static web server can publish: make-site.sh BUILD_DIR OUT_DIR
set -eu
build=$1
out=$2
here=$(dirname "$0")
mkdir -p "$out"
# The page is index.html, its style and its modules (plasma.js and what it imports).
cp "$here/page/index.html" "$here/page/style.css" "$here"/page/*.js "$out/"
cp "$here/../shared/FONT-LICENSE" "$out/FONT-LICENSE.txt"
for program in plasma-array plasma-fixed plasma-tricks plasma-palette; do
    cp "$build/$program/$program.js" "$build/$program/$program.wasm" "$out/"
done
echo "web: the page is in $out (serve it with any static web server)"
