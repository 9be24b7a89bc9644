#!/bin/bash
# archive_symbols.sh ARCHIVE INCLUDE_DIR FRAMEWORK_HEADER: the global names
# that libzun_cp.a defines are exactly the names that the CP_EXPORT markers
# of the public headers under INCLUDE_DIR give (member zun_cp.o) plus the
# framework services that FRAMEWORK_HEADER declares (member
# zun_framework.o, the stand-in a platform library replaces).  Prints the
# difference and fails when there is one.
set -eu
archive=$1 include=$2 header=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

python3 "$here/../../cmake/zun_exports.py" check --marker CP_EXPORT --nm "${NM:-nm}" \
    --archive "$archive" --member zun_cp.o "$include"/zun/*.h || failed=1

grep -oE '^[a-z][a-z ]*[ *](TRACE|BASE)_[A-Za-z]+\(' "$header" | sed -E 's/.*[ *]([A-Za-z_]+)\($/\1/' |
    sort -u >"$work/services"
# Every defined global, weak ones (inline code, vtables) included.
nm -g --defined-only "$archive" | awk '/:$/ {member=$1} NF==3 && member=="zun_framework.o:" {print $3}' |
    sort -u >"$work/defined"
if ! diff -u "$work/services" "$work/defined" >"$work/diff"; then
    echo "FAILED: global names of $(basename "$archive")(zun_framework.o) (- expected only, + defined only):"
    tail -n +3 "$work/diff" | grep '^[-+]' | head -n 40
    failed=1
else
    echo "ok: $(basename "$archive")(zun_framework.o) defines the $(wc -l <"$work/services") framework services, nothing else"
fi
exit $failed
