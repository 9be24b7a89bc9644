#!/bin/bash
# archive_symbols.sh ARCHIVE MAP FRAMEWORK_HEADER: the global names that
# libzun_cp.a defines are exactly the exported names of the version script
# MAP (member zun_cp.o) plus the framework services that FRAMEWORK_HEADER
# declares (member zun_framework.o, the stand-in a platform library
# replaces).  Prints the difference and fails when there is one.
set -eu
archive=$1 map=$2 header=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sed -n '/global:/,/local:/p' "$map" | grep -oE '^[[:space:]]+[A-Za-z_][A-Za-z0-9_]*;' | tr -d ' \t;' |
    sort -u >"$work/exported"
grep -oE '^[a-z][a-z ]*[ *](TRACE|BASE)_[A-Za-z]+\(' "$header" | sed -E 's/.*[ *]([A-Za-z_]+)\($/\1/' |
    sort -u >"$work/services"
# Every defined global, weak ones (inline code, vtables) included.
nm -g --defined-only "$archive" >"$work/nm"
awk '/:$/ {member=$1} NF==3 {print member, $3}' "$work/nm" | sort -u >"$work/defined"
{ sed 's/^/zun_cp.o: /' "$work/exported"; sed 's/^/zun_framework.o: /' "$work/services"; } |
    sort -u >"$work/expected"
if ! diff -u "$work/expected" "$work/defined" >"$work/diff"; then
    echo "FAILED: global names of $archive (- expected only, + defined only):"
    tail -n +3 "$work/diff" | grep '^[-+]' | head -n 40
    echo "    ($(wc -l <"$work/defined") defined, $(wc -l <"$work/expected") expected)"
    exit 1
fi
echo "ok: $(basename "$archive") defines $(wc -l <"$work/exported") exported and $(wc -l <"$work/services") framework names, nothing else"
