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
    done < <(find "$dir" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print)
    [ $bad -eq 0 ] && echo "ok: nothing installed refers to the source or build tree"
    return $bad
}
