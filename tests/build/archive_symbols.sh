#!/bin/bash
# archive_symbols.sh ARCHIVE INCLUDE_DIR FRAMEWORK_HEADER: the global names
# that libzun_cp.a defines are exactly the names that the CP_EXPORT markers
# of the public headers under INCLUDE_DIR give (member zun_cp.o) plus the
# framework services that the FW_EXPORT markers of FRAMEWORK_HEADER give
# (member zun_framework.o, the stand-in a platform library replaces).
# Prints the difference and fails when there is one.
set -eu
archive=$1 include=$2 header=$3
here=$(cd "$(dirname "$0")" && pwd)
failed=0

python3 "$here/../../cmake/zun_exports.py" check --marker CP_EXPORT --nm "${NM:-nm}" \
    --archive "$archive" --member zun_cp.o "$include"/zun/*.h || failed=1

python3 "$here/../../cmake/zun_exports.py" check --marker FW_EXPORT --nm "${NM:-nm}" \
    --archive "$archive" --member zun_framework.o "$header" || failed=1
exit $failed
