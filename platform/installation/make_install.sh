#!/bin/bash
# Lays out a stand-in installation in DIR, for VANTOHOME=DIR:
#   DIR/<platform>/rc/bin/unix_wrap and the collection commands beside it,
#   DIR/cache/ for GM_CACHE_DIR.
# PLATFORM is li6263 (default), lx8266 or both.
#
#   make_install.sh DIR [li6263|lx8266|both]
set -eu
usage() { echo "usage: $0 DIR [li6263|lx8266|both]" >&2; exit 2; }
[[ $# -ge 1 && $# -le 2 ]] || usage
dir=$1
case "${2:-li6263}" in
    li6263|lx8266) platforms=("${2:-li6263}") ;;
    both) platforms=(li6263 lx8266) ;;
    *) usage ;;
esac
src=$(cd "$(dirname "$0")" && pwd)
for p in "${platforms[@]}"; do
    bin="$dir/$p/rc/bin"
    mkdir -p "$bin"
    for f in unix_wrap get_one_epoch get_epoch list_one_pkt standin_common.sh; do
        cp "$src/$f" "$bin/$f"
    done
    chmod 755 "$bin/unix_wrap" "$bin/get_one_epoch" "$bin/get_epoch" "$bin/list_one_pkt"
done
mkdir -p "$dir/cache"
