#!/bin/bash
# Builds the ratio table for the native and the 32-bit target (Release,
# hardened as the packages are: position-independent executables and the
# Debian hardening flags), prints both tables, then P5: the 32-bit build's absolute medians of P1, P2
# and P3 divided by the native build's, from processes of the two builds
# run alternately (native first in odd pairs, 32-bit first in even ones), a
# ratio per pair and the median of the pairs, so that a change in the
# machine's load falls on both builds alike.
#
#   bash bench/ratios.sh [rounds [pairs]]    15 rounds, 7 pairs by default
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-15}
pairs=${2:-7}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}
mkdir -p build
for target in native m32; do
    dir=build/bench-$target
    flag=OFF
    [ $target = m32 ] && flag=ON
    cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Release -DZUN_M32=$flag -DZUN_HARDENING=ON -DZUN_BUILD_TESTS=OFF \
        >$dir.configure.log 2>&1 || { cat $dir.configure.log; exit 1; }
    cmake --build $dir -j"${JOBS:-2}" --target bench_ratios >$dir.build.log 2>&1 ||
        { tail -30 $dir.build.log; exit 1; }
done
for target in native m32; do
    echo "== $target"
    build/bench-$target/bench/bench_ratios "$rounds" | tee build/bench-$target.txt
done

echo "== P5: 32-bit ÷ native by alternated processes ($pairs pairs of 3-round runs; median of the pairs)"
p5=build/bench-p5.txt
: >$p5
for pair in $(seq 1 "$pairs"); do
    order="native m32"
    [ $((pair % 2)) -eq 0 ] && order="m32 native"
    for target in $order; do
        build/bench-$target/bench/bench_ratios 3 P1 P2 P3 |
            awk -v t=$target -v p=$pair '$1 == "ABS" { print p, t, $2, $3 }' >>$p5
    done
done
for row in P1:1.1 P2:1.3 P3:1.2; do
    name=${row%%:*} goal=${row#*:}
    awk -v r=$name -v g=$goal '
        $3 == r { v[$1 " " $2] = $4; seen[$1] = 1 }
        END {
            n = 0
            for (p in seen) if ((p " native") in v && (p " m32") in v) x[++n] = v[p " m32"] / v[p " native"]
            if (n == 0) { printf "| P5   | %s: not measured\n", r; exit }
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
            m = n % 2 ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2
            printf "| P5   | %s 32-bit ÷ native, alternated processes %18s | %8.2f | %8.2f | <= %-7s | %-3s |\n", r, "", m, x[1], g "x", (m <= g ? "yes" : "NO")
        }' $p5
done
