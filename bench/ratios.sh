#!/bin/bash
# Builds the ratio table for the native and the 32-bit target (Release),
# runs both one after the other and adds P5: the 32-bit build's absolute
# medians divided by the native build's, for the rows both print.
#
#   bash bench/ratios.sh [rounds]
set -eu
cd "$(dirname "$0")/.."
rounds=${1:-15}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}
mkdir -p build
for target in native m32; do
    dir=build/bench-$target
    flag=OFF
    [ $target = m32 ] && flag=ON
    cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Release -DZUN_M32=$flag -DZUN_BUILD_TESTS=OFF \
        >$dir.configure.log 2>&1 || { cat $dir.configure.log; exit 1; }
    cmake --build $dir -j"${JOBS:-2}" --target bench_ratios >$dir.build.log 2>&1 ||
        { tail -30 $dir.build.log; exit 1; }
done
for target in native m32; do
    echo "== $target"
    build/bench-$target/bench/bench_ratios "$rounds" | tee build/bench-$target.txt
done
echo "== P5: 32-bit ÷ native, absolute medians (goal <= 1.2x each)"
for row in P1 P2 P3; do
    n=$(awk -v r=$row '$1 == "ABS" && $2 == r { print $3 }' build/bench-native.txt)
    m=$(awk -v r=$row '$1 == "ABS" && $2 == r { print $3 }' build/bench-m32.txt)
    if [ -z "$n" ] || [ -z "$m" ]; then
        echo "| P5 | $row: not measured"
        continue
    fi
    awk -v r=$row -v n="$n" -v m="$m" 'BEGIN {
        x = m / n
        printf "| P5   | %s 32-bit ÷ native %37s | %8.2f | %8s | <= 1.2x    | %-3s |\n", r, "", x, "", (x <= 1.2 ? "yes" : "NO")
    }'
done
