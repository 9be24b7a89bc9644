#!/bin/bash
# exported_symbols.sh LIBRARY INCLUDE_DIR: the shared library exports
# exactly the functions that the public headers under INCLUDE_DIR declare.
# Prints the difference and fails when there is one.
set -eu
lib=$1 headers=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Declarations start a line with their result type; the C++ overloads
# (inline) and the C macros (#define) carry the same names.
grep -hoE '^(const )?(void|int|char|HashMap) *\**(cp_|get|free|load)[A-Za-z]+\(' "$headers"/zun/*.h |
    sed -E 's/.*[ *]([A-Za-z_]+)\($/\1/' | sort -u >"$work/declared"
# Defined dynamic symbols, without their version; the version node itself
# is an absolute symbol of no code.
nm -D --defined-only "$lib" | awk '$2 != "A" {sub(/@.*/, "", $3); print $3}' | sort -u >"$work/exported"

if ! diff -u "$work/declared" "$work/exported" >"$work/diff"; then
    echo "FAILED: exported symbols of $lib differ from the public headers (- declared only, + exported only):"
    tail -n +3 "$work/diff" | grep '^[-+]'
    exit 1
fi
echo "ok: $(basename "$lib") exports $(wc -l <"$work/exported") functions, as the public headers declare"
