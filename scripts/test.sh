#!/bin/bash
# Builds and runs the whole test suite, one stage per build of
# CMakePresets.json: native, 32-bit, under Address- and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer,
# (with clang) a short run of every fuzz target, and the SDK from the
# outside (installed tree, out-of-tree example builds, Debian packages for
# both architectures).  Each build has its own directory under build/.
#
#   bash scripts/test.sh                 # every stage but fuzzlong
#   bash scripts/test.sh native asan     # only those
#   JOBS=4 bash scripts/test.sh          # parallel jobs (default: nproc)
#   FUZZ_SECONDS=600 bash scripts/test.sh fuzzlong   # opt-in long fuzzing (below)
#
# Each stage's whole output goes to build/<stage>.log; the terminal gets one
# line per stage (tests passed, failed and skipped, time), the reason of
# each skipped test, the failed tests (or the end of the log) of a stage
# that fails, and a summary.  Exits non-zero when any stage fails.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=${JOBS:-$(nproc)}
default_stages=(native m32 asan tsan fuzz sdk)
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=("${default_stages[@]}")
# build PRESET [TARGET...]: configures and builds build/PRESET (all of it,
# or the targets named).  Returns 1 when configuring fails, 2 when some
# target does not build (the rest is still built, so that its tests run).
build() {
    local preset=$1
    shift
    cmake --preset "$preset" || { echo "configure failed"; return 1; }
    local -a targets=()
    local t
    for t in "$@"; do targets+=(--target "$t"); done
    cmake --build --preset "$preset" -j"$jobs" "${targets[@]}" -- -k || return 2
}

# then_test BUILD_STATUS PRESET CTEST_ARGS...: runs the preset's tests of
# what was built; fails when the build or a test failed.
then_test() {
    local built=$1 preset=$2
    shift 2
    [ "$built" -eq 1 ] && return 1
    ctest --preset "$preset" -j"$jobs" "$@" || return 1
    [ "$built" -eq 0 ] || { echo "some targets did not build"; return 1; }
}

stage_native() {
    build native
    then_test $? native
}

stage_m32() {
    build m32
    then_test $? m32
}

stage_asan() {
    build asan
    then_test $? asan
}

stage_tsan() {
    build tsan
    then_test $? tsan
}

# The SDK from the outside, built as a distribution builds it: two clean
# clones of the commit (with the tree's changes to tracked files) in
# folders of different names, each built and packaged for both
# architectures with SOURCE_DATE_EPOCH at the commit's date, the second
# without a compiler cache; their packages must be the same bytes.  The
# first clone's amd64 build is installed to a scratch prefix and checked
# (tests/build/installed_sdk_test.sh); its packages of both architectures
# are checked and installed together into a scratch root
# (tests/build/packages_test.sh); packaging without the tools that compute
# Depends is refused (tests/build/packaging_prerequisites_test.sh), the
# set-up installs only what is missing (tests/build/deps_test.sh), and the
# man pages and the guides' runnable blocks are checked.
stage_sdk() {
    local ok=0 clone arch deb base=$root/build/sdk
    local -a clones=("$base/one" "$base/clone-two")
    rm -rf "$base"
    mkdir -p "$base"
    # Exported for this stage only.
    local -x SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || return 1
    git diff --binary HEAD >"$base/changes.diff"
    local untracked
    untracked=$(git ls-files --others --exclude-standard | head -n 5)
    [ -z "$untracked" ] || echo "sdk: untracked files are not in the clones: $untracked"
    for clone in "${clones[@]}"; do
        git clone -q "$root" "$clone" || { echo "FAILED: git clone into $clone"; return 1; }
        if [ -s "$base/changes.diff" ]; then
            git -C "$clone" apply --binary "$base/changes.diff" ||
                { echo "FAILED: the tree's changes do not apply to $clone"; return 1; }
        fi
        for arch in amd64 i386; do
            (
                cd "$clone" || exit 1
                [ "$clone" = "${clones[1]}" ] && unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
                build "sdk-$arch"
            ) || { echo "FAILED: building sdk-$arch in $clone"; ok=1; continue; }
            (cd "$clone/build/sdk-$arch" && cpack -G DEB) || { echo "FAILED: cpack for $arch in $clone"; ok=1; }
        done
    done
    local one=${clones[0]} two=${clones[1]} same=0 differ=0
    for deb in "$one"/build/sdk-*/packages/*.deb; do
        [ -f "$deb" ] || continue
        local other=$two/${deb#"$one"/}
        if cmp -s "$deb" "$other"; then
            same=$((same + 1))
        else
            differ=$((differ + 1))
            echo "FAILED: $(basename "$deb") differs between two builds of one commit"
            mkdir -p "$base/differ/one" "$base/differ/two"
            dpkg-deb -R "$deb" "$base/differ/one/$(basename "$deb")" 2>/dev/null
            dpkg-deb -R "$other" "$base/differ/two/$(basename "$deb")" 2>/dev/null
            diff -rq "$base/differ/one/$(basename "$deb")" "$base/differ/two/$(basename "$deb")" | head -n 10
        fi
    done
    if [ $same -gt 0 ] && [ $differ -eq 0 ]; then
        echo "ok: reproducible: $same packages byte for byte the same from two clones"
    else
        [ $same -gt 0 ] || [ $differ -gt 0 ] || echo "FAILED: no packages to compare"
        ok=1
    fi

    local prefix=$base/prefix
    cmake --install "$one/build/sdk-amd64" --prefix "$prefix" >/dev/null &&
        bash tests/build/installed_sdk_test.sh "$prefix" "$one" "$one/build/sdk-amd64" "$base/sdk-check" || ok=1
    bash tests/build/packages_test.sh "$one" "$base/packages-check" "$one/build/sdk-amd64" \
        "$one/build/sdk-i386" || ok=1
    bash tests/build/packaging_prerequisites_test.sh "$one/build/sdk-amd64" "$base/prerequisites" || ok=1
    bash tests/build/deps_test.sh "$one" "$base/deps" || ok=1
    bash tests/build/man_pages_test.sh "$prefix" "$one" "$base/man" || ok=1
    bash tests/build/doc_blocks_test.sh "$root" "$base/docs" || ok=1
    return $ok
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
    build fuzz "$@"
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
    then_test 0 fuzz || ok=1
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

# counts LOG: "passed failed skipped" over the stage's ctest runs and its
# own checks (lines "ok: ", "FAILED: ", "skipped: ").
counts() {
    awk '/tests passed, [0-9]+ tests? failed out of/ {
             total += $NF; for (i = 1; i < NF; ++i) if ($(i + 2) == "failed") failed += $i}
         /\*\*\*Skipped/ {skipped++}
         /^ok: / {own_ok++} /^FAILED: / {own_failed++} /^skipped: / {own_skipped++}
         END {print total - failed - skipped + own_ok, failed + own_failed, skipped + own_skipped}' "$1"
}

# skip_reasons LOG: each skipped ctest test with the reason its output gave
# (the line after GoogleTest's "Skipped", or the first line of output).
skip_reasons() {
    local log=$1 name dir
    grep -oE 'Test +#[0-9]+: [^ ]+ \.*\*\*\*Skipped' "$log" | awk '{print $3}' | sort -u |
        while read -r name; do
            for dir in build/*/Testing/Temporary/LastTest.log; do
                awk -v name="$name" '
                    $2 == "Testing:" {here = ($3 == name); out = 0; next}
                    here && /^Output:/ {out = 1; getline; next}
                    here && out && /^<end of output>/ {exit}
                    here && out && /: Skipped$/ {getline; reason = $0; exit}
                    here && out && first == "" && !/^(Running main|Note: |\[)/ && NF {first = $0}
                    END {if (reason == "") reason = first; if (reason != "") print reason}' "$dir"
            done | head -n 1 | sed "s|^|    skipped $name: |"
        done
}

for stage in "${stages[@]}"; do
    if ! declare -F "stage_$stage" >/dev/null; then
        echo "test.sh: unknown stage '$stage' (${default_stages[*]} fuzzlong)" >&2
        exit 2
    fi
done

bash scripts/deps.sh test || exit 1

# The user's own trace settings would flood the output or change results.
unset AGENT_TRACE AGENT_TRACE_FILE AGENT_ENV_FILE

mkdir -p build
failed=()
total_passed=0 total_failed=0 total_skipped=0
start_all=$(date +%s)
for stage in "${stages[@]}"; do
    log=build/$stage.log
    start=$(date +%s)
    if "stage_$stage" >"$log" 2>&1; then result=passed; else result=FAILED; failed+=("$stage"); fi
    read -r p f s < <(counts "$log")
    total_passed=$((total_passed + p)) total_failed=$((total_failed + f)) total_skipped=$((total_skipped + s))
    printf '%-9s %-6s  %5d passed  %3d failed  %3d skipped  %5d s   (%s)\n' \
        "$stage" "$result" "$p" "$f" "$s" "$(($(date +%s) - start))" "$log"
    skip_reasons "$log"
    # The long fuzzing's one line per target belongs on the terminal.
    [ "$stage" = fuzzlong ] && grep '^fuzzlong: ' "$log" | sed 's/^/    /'
    if [ "$result" = FAILED ]; then
        # ctest's list of failed tests when there is one, else the log's end.
        from=$(grep -n 'The following tests FAILED' "$log" | tail -n 1 | cut -d: -f1)
        if [ -n "$from" ]; then tail -n +"$from" "$log"; else tail -n 40 "$log"; fi |
            head -n 40 | sed 's/^/    | /'
    fi
done
echo "test.sh: ${#stages[@]} stages in $(($(date +%s) - start_all)) s: $total_passed passed, $total_failed failed, $total_skipped skipped"
if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: failed: ${failed[*]}" >&2
    exit 1
fi
echo "test.sh: all passed"
