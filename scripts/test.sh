#!/bin/bash
# Builds and runs the whole test suite: native, 32-bit, under Address- and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# (with clang) a short run of every fuzz target.  Each build has its own
# directory under build/.  Exits non-zero when any stage fails.
#
#   bash scripts/test.sh                 # every stage
#   bash scripts/test.sh native asan     # only those: native m32 asan tsan fuzz
#   FUZZ_SECONDS=600 bash scripts/test.sh fuzzlong   # opt-in long fuzzing (below)
set -u
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh || exit 1

jobs=2
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(native m32 asan tsan fuzz)

# The user's own trace settings would flood the output or change results.
unset AGENT_TRACE AGENT_TRACE_FILE AGENT_ENV_FILE

san_ub="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
san_thread="-fsanitize=thread"
san_fuzz="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# build DIR ARGS...: configures and builds build/DIR with the cmake ARGS.
# Returns 1 when configuring fails, 2 when some target does not build (the
# rest is still built, so that its tests can run).
build() {
    local dir=build/$1
    shift
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" >"$dir.configure.log" 2>&1 ||
        { cat "$dir.configure.log"; echo "configure failed (see $dir.configure.log)"; return 1; }
    local -a targets=()
    for t in "${build_targets[@]}"; do targets+=(--target "$t"); done
    cmake --build "$dir" -j"$jobs" "${targets[@]}" -- -k || return 2
}
build_targets=()  # empty: everything

# sanitized DIR FLAGS ARGS...: build with FLAGS on every compile and link.
sanitized() {
    local dir=$1 f=$2
    shift 2
    build "$dir" "-DCMAKE_C_FLAGS=$f" "-DCMAKE_CXX_FLAGS=$f" "-DCMAKE_EXE_LINKER_FLAGS=$f" \
        "-DCMAKE_SHARED_LINKER_FLAGS=$f" "-DCMAKE_MODULE_LINKER_FLAGS=$f" "$@"
}

# then_test BUILD_STATUS DIR CTEST_ARGS...: runs the tests of what was built;
# fails when the build or a test failed.
then_test() {
    local built=$1 dir=build/$2
    shift 2
    [ "$built" -eq 1 ] && return 1
    (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 300 "$@") || return 1
    [ "$built" -eq 0 ] || { echo "some targets did not build"; return 1; }
}

stage_native() {
    build native
    then_test $? native
}

stage_m32() {
    build m32 -DZUN_M32=ON
    then_test $? m32
}

stage_asan() {
    sanitized asan "$san_ub" -DZUN_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        then_test $? asan
}

stage_tsan() {
    sanitized tsan "$san_thread" -DZUN_BUILD_BENCH=OFF
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 then_test $? tsan -L threads
}

# fuzz_names: the fuzz targets of the tree (fuzz/fuzz_*.cpp), one per line.
fuzz_names() {
    local src
    for src in fuzz/fuzz_*.cpp; do
        [ -f "$src" ] && basename "$src" .cpp
    done
}

# build_fuzz NAMES...: builds those fuzz targets in build/fuzz.
build_fuzz() {
    build_targets=("$@")
    CC=clang CXX=clang++ sanitized fuzz "$san_fuzz" \
        -DZUN_BUILD_FUZZ=ON -DZUN_BUILD_TESTS=OFF -DZUN_BUILD_BENCH=OFF
    local built=$?
    build_targets=()
    return $built
}

# fuzz_binary NAME: the path of the built target, empty when it is missing.
fuzz_binary() {
    find build/fuzz -type f -name "$1" -perm -u+x | head -n 1
}

fuzz_env=(ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1)

stage_fuzz() {
    if ! command -v clang++ >/dev/null 2>&1; then
        echo "fuzz: clang not installed, skipped"
        return 0
    fi
    local name target dict corpus ok=0
    local -a names=()
    mapfile -t names < <(fuzz_names)
    if [ ${#names[@]} -eq 0 ]; then
        echo "fuzz: no fuzz targets yet"
        return 0
    fi
    build_fuzz "${names[@]}" || return 1
    for name in "${names[@]}"; do
        target=$(fuzz_binary "$name")
        [ -n "$target" ] || { echo "fuzz: $name was not built"; ok=1; continue; }
        dict=fuzz/$name.dict
        # A scratch copy of the kept corpus: the short run never writes into the tree.
        corpus=build/fuzz/corpus/$name
        rm -rf "$corpus"
        mkdir -p "$corpus"
        [ -d "fuzz/corpus/$name" ] && cp -R "fuzz/corpus/$name/." "$corpus/"
        local -a args=(-max_total_time=10 -print_final_stats=0)
        [ -f "$dict" ] && args+=("-dict=$dict")
        echo "fuzz: $name"
        env "${fuzz_env[@]}" "$target" "${args[@]}" "$corpus" >"build/fuzz/$name.log" 2>&1 ||
            { tail -50 "build/fuzz/$name.log"; echo "fuzz: $name failed (build/fuzz/$name.log)"; ok=1; }
    done
    return $ok
}

# The long campaign (opt-in): every target (or those named in FUZZ_TARGETS)
# for FUZZ_SECONDS (default 300) with FUZZ_JOBS parallel jobs (default: the
# machine's processors), starting from the kept corpus; afterwards the kept
# corpus fuzz/corpus/<target>/ is re-minimised with -merge=1 over itself and
# every new input of at most FUZZ_MAX_LEN bytes (default 4096).  Prints
# execs, coverage and findings per target; findings stay under
# build/fuzzlong/<target>/ and fail the stage.
stage_fuzzlong() {
    command -v clang++ >/dev/null 2>&1 || { echo "fuzzlong: clang not installed"; return 1; }
    local seconds=${FUZZ_SECONDS:-300} jobs_n=${FUZZ_JOBS:-$(nproc)} max_len=${FUZZ_MAX_LEN:-4096}
    local -a names=()
    if [ -n "${FUZZ_TARGETS:-}" ]; then read -r -a names <<<"$FUZZ_TARGETS"; else mapfile -t names < <(fuzz_names); fi
    [ ${#names[@]} -gt 0 ] || { echo "fuzzlong: no fuzz targets"; return 1; }
    build_fuzz "${names[@]}" || return 1
    local name target dir work fresh findings execs cov ft units ok=0
    for name in "${names[@]}"; do
        target=$root/$(fuzz_binary "$name")
        [ "$target" != "$root/" ] || { echo "fuzzlong: $name was not built"; ok=1; continue; }
        dir=$root/build/fuzzlong/$name
        work=$dir/corpus
        rm -rf "$dir"
        mkdir -p "$work" "$dir/findings"
        [ -d "fuzz/corpus/$name" ] && cp -R "fuzz/corpus/$name/." "$work/"
        local -a args=(-max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1
            -jobs="$jobs_n" -workers="$jobs_n" -artifact_prefix="$dir/findings/")
        [ -f "fuzz/$name.dict" ] && args+=("-dict=$root/fuzz/$name.dict")
        # Trace stays off unless asked for (FUZZ_TRACE=levels): a trace per
        # input floods the logs and halves the rate.
        (cd "$dir" && env "${fuzz_env[@]}" AGENT_TRACE="${FUZZ_TRACE:-none}" \
            nice -n 19 "$target" "${args[@]}" "$work" >"$dir/run.log" 2>&1)
        execs=$(cat "$dir"/fuzz-*.log 2>/dev/null |
            awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}')
        # Small new inputs only, minimised together with the kept corpus.
        fresh=$dir/fresh
        mkdir -p "$fresh"
        find "$work" -type f -size -"$((max_len + 1))"c -exec cp {} "$fresh/" \;
        rm -rf "$dir/merged"
        mkdir -p "$dir/merged" "fuzz/corpus/$name"
        env "${fuzz_env[@]}" AGENT_TRACE=none nice -n 19 "$target" -merge=1 -max_len="$max_len" \
            "$dir/merged" "fuzz/corpus/$name" "$fresh" >"$dir/merge.log" 2>&1 ||
            { tail -20 "$dir/merge.log"; echo "fuzzlong: $name merge failed"; ok=1; continue; }
        rm -rf "fuzz/corpus/$name"
        mv "$dir/merged" "fuzz/corpus/$name"
        read -r cov ft units < <(env "${fuzz_env[@]}" AGENT_TRACE=none "$target" -runs=0 \
            "fuzz/corpus/$name" 2>&1 | awk '/INITED/ {for (i = 1; i < NF; ++i) {
                if ($i == "cov:") c = $(i+1); if ($i == "ft:") f = $(i+1); if ($i == "corp:") u = $(i+1)}}
                END {print c + 0, f + 0, u}')
        findings=$(find "$dir/findings" -type f | wc -l)
        printf 'fuzzlong: %-22s execs %12s  cov %6s  ft %6s  corpus %s  findings %s\n' \
            "$name" "$execs" "$cov" "$ft" "$units" "$findings"
        if [ "$findings" -gt 0 ]; then
            ok=1
            find "$dir/findings" -type f | sed 's/^/    /'
        fi
    done
    return $ok
}

mkdir -p build
failed=()
start_all=$(date +%s)
for stage in "${stages[@]}"; do
    if ! declare -F "stage_$stage" >/dev/null; then
        echo "test.sh: unknown stage '$stage' (native m32 asan tsan fuzz fuzzlong)" >&2
        exit 2
    fi
    echo "=== $stage"
    start=$(date +%s)
    if "stage_$stage"; then result=passed; else result=FAILED; failed+=("$stage"); fi
    echo "=== $stage $result in $(($(date +%s) - start)) s"
done
echo "=== all stages in $(($(date +%s) - start_all)) s"
if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: failed: ${failed[*]}" >&2
    exit 1
fi
echo "test.sh: all passed"
