#!/bin/bash
# Builds and runs the whole test suite: native, 32-bit, under Address- and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# (with clang) a short run of every fuzz target.  Each build has its own
# directory under build/.  Exits non-zero when any stage fails.
#
#   bash scripts/test.sh                 # every stage
#   bash scripts/test.sh native asan     # only those: native m32 asan tsan fuzz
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

stage_fuzz() {
    if ! command -v clang++ >/dev/null 2>&1; then
        echo "fuzz: clang not installed, skipped"
        return 0
    fi
    local src name target dict corpus ok=0
    local -a names=()
    for src in fuzz/fuzz_*.cpp; do
        [ -f "$src" ] && names+=("$(basename "$src" .cpp)")
    done
    if [ ${#names[@]} -eq 0 ]; then
        echo "fuzz: no fuzz targets yet"
        return 0
    fi
    build_targets=("${names[@]}")
    CC=clang CXX=clang++ sanitized fuzz "$san_fuzz" \
        -DZUN_BUILD_FUZZ=ON -DZUN_BUILD_TESTS=OFF -DZUN_BUILD_BENCH=OFF
    local built=$?
    build_targets=()
    [ $built -eq 0 ] || return 1
    for name in "${names[@]}"; do
        target=$(find build/fuzz -type f -name "$name" -perm -u+x | head -n 1)
        [ -n "$target" ] || { echo "fuzz: $name was not built"; ok=1; continue; }
        dict=fuzz/$name.dict
        corpus=build/fuzz/corpus/$name
        mkdir -p "$corpus"
        local -a args=(-max_total_time=10 -print_final_stats=0)
        [ -f "$dict" ] && args+=("-dict=$dict")
        echo "fuzz: $name"
        ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            "$target" "${args[@]}" "$corpus" >"build/fuzz/$name.log" 2>&1 ||
            { tail -50 "build/fuzz/$name.log"; echo "fuzz: $name failed (build/fuzz/$name.log)"; ok=1; }
    done
    return $ok
}

mkdir -p build
failed=()
start_all=$(date +%s)
for stage in "${stages[@]}"; do
    if ! declare -F "stage_$stage" >/dev/null; then
        echo "test.sh: unknown stage '$stage' (native m32 asan tsan fuzz)" >&2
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
