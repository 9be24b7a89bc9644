#!/bin/bash
# Soak: one long agent session through the agent simulator against
# gm_neb_client on a stand-in installation (Release build), sampling the
# provider's resident memory and open descriptors at the start, after every
# tenth of the data requests and at the end.  Prints the samples and the
# slope after the warm-up (the first tenth); fails when, after the warm-up,
# memory grows by more than SOAK_MAX_GROWTH_KB (1024) or the descriptors
# by one.
#
#   bash bench/soak.sh                    # 100000 data requests
#   SOAK_REQUESTS=20000 bash bench/soak.sh
#
# The session: data requests over the three groups in turn, each block of
# them under a fresh start after a stop (one Epoch block in 15 under a
# FAMUUID too short: answered with errors); requests for an unregistered
# group that the library drops; at the end a task request, which this provider does not
# serve: it ends the session (exit status 0) without an answer.  The
# simulator pauses after each sample point so that the provider is idle,
# waiting for its next request, when it is sampled.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
requests=${SOAK_REQUESTS:-100000}
max_growth_kb=${SOAK_MAX_GROWTH_KB:-1024}
build=${SOAK_BUILD:-$root/build/soak}
pause_ms=300

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZUN_BUILD_TESTS=OFF \
    -DZUN_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 2; }
cmake --build "$build" -j"${JOBS:-2}" --target gm_neb_client agent_sim >"$build.build.log" 2>&1 ||
    { tail -30 "$build.build.log"; exit 2; }
provider=$(find "$build" -type f -name gm_neb_client -perm -u+x | head -n 1)
sim=$(find "$build" -type f -name agent_sim -perm -u+x | head -n 1)
[ -n "$provider" ] && [ -n "$sim" ] || { echo "soak: programs not built" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/soak.XXXXXX")
trap 'rm -rf "$work"' EXIT
bash platform/installation/make_install.sh "$work/inst" >/dev/null

# The session script; "sleep" lines mark the sample points.  Every start
# replaces the provider's filter values, so the groups take turns in blocks
# of 100 requests, each block under its own start.
fam=5a0000011c2d4e5f8a9b0c1d2e3f4a5b
rep=7b000001-6c7d-4e8f-9a0b-1c2d3e4f5a6b
groups=(Epoch Epoch_All Packet_References)
starts=("Epoch FAMUUID=$fam REPUUID=$rep" "Epoch_All" "Packet_References CONCAT=rep_london_01:rep_boston_02")
{
    echo "sleep $pause_ms"
    for ((i = 0; i < requests; i++)); do
        if ((i % 100 == 0)); then
            block=$((i / 100)) g=$((i / 100 % 3))
            ((block > 0)) && echo "stop ${groups[$(((block - 1) % 3))]}"
            if ((block % 15 == 9)); then
                echo "start Epoch FAMUUID=too-short REPUUID=$rep"   # answered with errors
            else
                echo "start ${starts[$g]}"
            fi
        fi
        ((i % 97 == 0)) && echo "data Nowhere"                   # dropped by the library
        echo "data ${groups[$g]}"
        (((i + 1) % (requests / 10) == 0)) && echo "sleep $pause_ms"
    done
    echo 'raw <taskRequest id="soak-end"><task command="list"/></taskRequest>\n'
    echo "expect-exit 0"
} >"$work/script"

# sample N LABEL: one line of the provider's figures after N answers.
samples=()
sample() {
    local rss=? fds=0 f key value _
    while read -r key value _; do [ "$key" = VmRSS: ] && rss=$value; done <"/proc/$pid/status"
    for f in /proc/"$pid"/fd/*; do [ -e "$f" ] || [ -L "$f" ] && fds=$((fds + 1)); done
    samples+=("$1 $rss $fds")
    printf 'soak: %-6s %7d answers  rss %6s kB  fds %3d  (%d s)\n' "$2" "$1" "$rss" "$fds" $((SECONDS - t0))
}

mkfifo "$work/out"
(cd "$work" && exec "$sim" --json --timeout 60 --env VANTOHOME="$work/inst" \
    --env GM_CACHE_DIR="$work/inst/cache/" --script "$work/script" -- "$provider" \
    >"$work/out" 2>"$work/sim.err") &
sim_pid=$!
t0=$SECONDS
answers=0 pid="" violations=0 next=$((requests / 10)) errors=0
while IFS= read -r line; do
    case "$line" in
    *'"event":"registered"'*)
        pid=$(pgrep -P "$sim_pid" | head -n 1)
        sleep 0.1
        sample 0 start ;;
    *'"event":"data"'* | *'"event":"error"'*)
        answers=$((answers + 1))
        case "$line" in
        *'"event":"error"'*)
            errors=$((errors + 1))
            [ "$errors" -le 3 ] && echo "soak: answer $answers: $line" ;;
        esac
        if [ "$answers" -eq "$next" ] && [ -n "$pid" ]; then
            sample "$answers" "$((answers * 100 / requests))%"
            next=$((next + requests / 10))
        fi ;;
    *'"event":"violation"'* | *'"event":"timeout"'*)
        violations=$((violations + 1))
        echo "soak: $line" ;;
    esac
done <"$work/out"
wait "$sim_pid"
sim_status=$?
echo "soak: $answers answers ($errors errors) to $requests data requests in $((SECONDS - t0)) s;" \
    "simulator exit $sim_status, $violations violations"

# The growth and the least-squares slope after the warm-up sample.
printf '%s\n' "${samples[@]}" | awk -v max="$max_growth_kb" -v total="$requests" '
    NR == 2 { warm_rss = $2; warm_fds = $3 }
    NR >= 2 { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2
              if ($2 - warm_rss > grow) grow = $2 - warm_rss
              if ($3 - warm_fds > fdgrow) fdgrow = $3 - warm_fds }
    END {
        if (n < 2) { print "soak: too few samples"; exit 1 }
        slope = (n * sxy - sx * sy) / (n * sxx - sx * sx)
        printf "soak: after warm-up: rss grew at most %d kB, fds at most %d; slope %.2f kB per 10000 requests\n",
            grow, fdgrow, slope * 10000
        if (grow > max || fdgrow >= 1) { print "soak: FAILED: growth after warm-up"; exit 1 }
    }' || exit 1
[ "$sim_status" -eq 0 ] && [ "$violations" -eq 0 ] && [ "$answers" -eq "$requests" ] ||
    { echo "soak: FAILED: the session did not go as planned"; tail -20 "$work/sim.err"; exit 1; }
echo "soak: passed"
