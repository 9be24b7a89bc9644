#!/bin/bash
# The main job: builds gm_neb_client and the agent simulator, lays out a
# stand-in installation in a temporary folder, and plays a short agent
# session against the provider, printing what the agent receives: each data
# response as a table with named columns, fitted to the terminal's width.
#
#   scripts/demo.sh
#
# Build output goes to build/demo (Release); the provider's trace of the
# session is kept in build/demo/demo-trace.log.
set -euo pipefail

if [[ ${1-} == --help || ${1-} == -h ]]; then
    cat <<'HELP'
usage: bash scripts/demo.sh

Builds gm_neb_client and agent_sim (Release, in build/demo), lays out a
stand-in installation in a temporary folder (platform/installation/
make_install.sh), and plays a short agent session against the provider:
request-started and data requests for Epoch, Epoch_All and
Packet_References, a refused FAMUUID, and the shutdown.  It prints what the
agent receives, with the column names of the installation's gm_columns, and
keeps the provider's trace in build/demo/demo-trace.log.  Nothing outside
build/demo and the temporary folder is written.
HELP
    exit 0
fi
[[ $# -eq 0 ]] || { echo "usage: bash scripts/demo.sh (--help for what it does)" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"
if [[ -t 1 ]]; then
    step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
else
    step() { printf '\n== %s\n' "$*"; }
fi

step "Checking the tools the build needs"
if [[ -f $root/scripts/deps.sh ]]; then
    bash "$root/scripts/deps.sh" demo && echo "all there"
else
    echo "(scripts/deps.sh not found; assuming cmake and a C++17 compiler are installed)"
fi

step "Building gm_neb_client and agent_sim (Release, in build/demo)"
mkdir -p "$build"
log="$build/demo-build.log"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZUN_BUILD_TESTS=OFF \
           -DZUN_BUILD_BENCH=OFF -DZUN_BUILD_FUZZ=OFF &&
       cmake --build "$build" --target gm_neb_client agent_sim -j2; } >"$log" 2>&1; then
    tail -n 30 "$log"
    echo "The build failed; the whole log is in $log" >&2
    exit 1
fi
provider=$(find "$build" -type f -name gm_neb_client -perm -u+x | head -n 1)
agent=$(find "$build" -type f -name agent_sim -perm -u+x | head -n 1)
echo "built: ${provider#"$root"/}, ${agent#"$root"/}"

work=$(mktemp -d "${TMPDIR:-/tmp}/gm_demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
step "Laying out a stand-in installation in $work/install"
"$root/platform/installation/make_install.sh" "$work/install"
echo "VANTOHOME=$work/install  (wrapper: li6263/rc/bin/unix_wrap)"
echo "GM_CACHE_DIR=$work/install/cache"

step "The agent's script (one request per line)"
cat "$work/install/demo_session"

step "What the agent receives"
trace="$build/demo-trace.log"
: >"$trace"
status=0
"$agent" --script "$work/install/demo_session" --columns "$work/install/gm_columns" --env "VANTOHOME=$work/install" \
    --env "GM_CACHE_DIR=$work/install/cache" --env "AGENT_TRACE=error,pw_client::*=error+detail" \
    --env "AGENT_TRACE_FILE=$trace" -- "$provider" || status=$?

step "Done"
echo "The provider's trace of this session: ${trace#"$root"/}"
echo "Run the simulator yourself: ${agent#"$root"/} --help"
exit "$status"
