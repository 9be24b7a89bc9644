#!/bin/bash
# Lays out a stand-in installation in DIR, for VANTOHOME=DIR:
#   DIR/<platform>/rc/bin/unix_wrap and the collection commands beside it,
#   DIR/cache/ for GM_CACHE_DIR,
#   DIR/gm_columns, the column names of the provider's groups (agent_sim
#   --columns), and DIR/demo_session, the demo's agent script,
#   DIR/bin/diagsweep, the local collection script of the diagsweep command,
#   DIR/java/bin/java, a Java home that runs only the remote collection
#   client, and DIR/base/jars/ with the client's jars, for PRYX_BASE=DIR/base.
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
mkdir -p "$dir/cache" "$dir/bin" "$dir/java/bin" "$dir/base/jars"
cp "$src/gm_columns" "$src/demo_session" "$dir/"
install -m 755 "$src/diagsweep_standin" "$dir/bin/diagsweep"
install -m 755 "$src/java_standin" "$dir/java/bin/java"
for j in plume.jar farhand.jar tunnelry.jar netporter.jar RemoteDiagSweepCLI.jar; do
    echo "stand-in jar of the remote collection client" >"$dir/base/jars/$j"
done
