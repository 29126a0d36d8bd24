#!/bin/sh
# Fails when docs/architecture.md names a folder or file of the tree that is not there, so the
# map cannot drift from the tree it describes.
root="$1"
doc="$root/docs/architecture.md"
if [ ! -r "$doc" ]; then
    echo "no docs/architecture.md under '$root'"
    exit 1
fi
missing=""
for p in $(grep -oE '`(src|tests|docs|fuzz|bench|scripts)/[A-Za-z0-9_./<>*-]*`' "$doc" | tr -d '`' | sort -u); do
    case "$p" in *'<'*|*'*'*) continue ;; esac
    [ -e "$root/$p" ] || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "named in docs/architecture.md but missing:$missing"
    exit 1
fi
echo "every path in docs/architecture.md exists"
