# Agent scripts and the run under the simulator, shared by the installed
# SDK check and the package check.  Source it.

# The example provider: data, a filter, a task with output, an event.
example_session='data Volumes
start Volumes name=data
data Volumes
task admin list
task admin stop web
shutdown
expect-exit 0
'

# run_session NAME AGENT_SIM SCRIPT_TEXT LOG AGENT_ARGS... -- PROVIDER: runs
# the provider under the simulator; passes when the simulator's result is
# ok, else shows the log.
run_session() {
    local name=$1 agent=$2 script=$3 log=$4
    shift 4
    if printf '%s' "$script" | "$agent" --script - "$@" >"$log" 2>&1 && grep -qx 'result: ok' "$log"; then
        echo "ok: $name"
        return 0
    fi
    echo "FAILED: $name (result not ok; $log):"
    tail -n 30 "$log"
    return 1
}

# build_same_names OUT EXAMPLE_SOURCE [FLAG...]: links the example provider
# with same_names/ (its own globals and classes named like the library's
# internals) statically through pkg-config (PKG_CONFIG_PATH set by the
# caller); FLAGs (-m32) go to every step.  The output is in OUT.build.log.
build_same_names() {
    local out=$1 example=$2 dir
    shift 2
    dir=$(dirname "${BASH_SOURCE[0]}")/same_names
    {
        g++ "$@" -fno-exceptions -Wall -Wextra -Werror -c -o "$out.classes.o" "$dir/same_classes.cpp" &&
            gcc "$@" -std=c99 -Wall -Wextra -Werror -static -o "$out" "$example" "$dir/same_names.c" \
                "$out.classes.o" $(pkg-config --cflags --libs --static zun-cp)
    } >"$out.build.log" 2>&1 && return 0
    echo "FAILED: building $(basename "$out"):"
    tail -n 30 "$out.build.log"
    return 1
}

# elf_files DIR: the ELF files under DIR (links not followed), one a line.
elf_files() {
    find "$1" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print
}

# no_tree_references DIR SOURCE BUILD: nothing under DIR names the source or
# build tree, and no ELF file carries an RPATH or a RUNPATH outside $ORIGIN.
no_tree_references() {
    local dir=$1 src=$2 build=$3 f bad=0 found
    found=$(grep -rlF -e "$src/" -e "$build/" "$dir" || true)
    if [ -n "$found" ]; then
        echo "FAILED: installed files name the source or build tree:"
        echo "$found" | sed 's/^/    /'
        bad=1
    fi
    while IFS= read -r f; do
        if readelf -d "$f" 2>/dev/null | grep -E '\((RPATH|RUNPATH)\)' | grep -v '\[\$ORIGIN[^]:]*\]$' | grep -q .; then
            echo "FAILED: $f has a search path: $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
            bad=1
        fi
    done < <(elf_files "$dir")
    [ $bad -eq 0 ] && echo "ok: nothing installed refers to the source or build tree"
    return $bad
}

# framework_library_replaced WORK LIBDIR PROVIDER AGENT_SIM SOURCE [FLAG...]:
# PROVIDER, linked against libzun_cp.so.1 of LIBDIR, is run twice under the
# simulator without being rebuilt: with LIBDIR's libzun_framework.so.1, and
# with a replacement of that name (framework_replacement.c, built with the
# FLAGs) found first.  Passes when both sessions are ok and the library's
# trace went through the replacement the second time only.  LIBDIR's
# framework library exports exactly the services that the FW_EXPORT markers
# of util/framework.h give.
framework_library_replaced() {
    local work=$1 libdir=$2 provider=$3 agent=$4 src=$5 bad=0
    shift 5
    local dir=$work/replacement trace=$work/replacement.trace
    mkdir -p "$dir"
    rm -f "$trace"
    python3 "$src/cmake/zun_exports.py" check --marker FW_EXPORT --nm nm \
        --shared "$libdir/libzun_framework.so.1" "$src/util/framework.h" || bad=1
    if ! readelf -d "$provider" | grep -q 'NEEDED.*\[libzun_cp\.so\.1\]'; then
        echo "FAILED: $provider does not need libzun_cp.so.1"
        return 1
    fi
    gcc "$@" -std=c99 -Wall -Wextra -Werror -shared -fPIC -Wl,-soname,libzun_framework.so.1 \
        -I"$src" -o "$dir/libzun_framework.so.1" "$(dirname "${BASH_SOURCE[0]}")/framework_replacement.c" >"$work/replacement.build.log" 2>&1 ||
        { echo "FAILED: building the replacement framework library:"; cat "$work/replacement.build.log"; return 1; }
    run_session "provider on the installed framework library" "$agent" "$example_session" \
        "$work/installed_framework.log" --env "LD_LIBRARY_PATH=$libdir" --env "REPLACEMENT_TRACE=$trace" \
        -- "$provider" || bad=1
    if [ -e "$trace" ]; then
        echo "FAILED: the replacement traced although the installed framework library was in use"
        bad=1
    fi
    run_session "the same provider on a replacement framework library" "$agent" "$example_session" \
        "$work/replaced_framework.log" --env "LD_LIBRARY_PATH=$dir:$libdir" --env "REPLACEMENT_TRACE=$trace" \
        -- "$provider" || bad=1
    local line
    for line in 'event cp_OpenConnection 0' 'event cp_OpenConnection 1 0' 'event cp_WaitForRequest 0'; do
        grep -qx "$line" "$trace" 2>/dev/null ||
            { echo "FAILED: the replacement's trace lacks \"$line\" ($trace)"; bad=1; }
    done
    [ $bad -eq 0 ] && echo "ok: the provider traces through a replacement framework library, not rebuilt ($(wc -l <"$trace") trace lines)"
    return $bad
}
