#!/bin/bash
# exported_symbols.sh LIBRARY INCLUDE_DIR: the shared library exports
# exactly the names that the CP_EXPORT markers of the public headers under
# INCLUDE_DIR give, each with its marker's version, and the headers declare
# nothing unmarked.  Prints each difference and fails when there is one.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/../../cmake/zun_exports.py" check --marker CP_EXPORT --nm "${NM:-nm}" \
    --shared "$1" "$2"/zun/*.h
