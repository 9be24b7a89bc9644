#!/bin/bash
# installed_sdk_test.sh PREFIX SOURCE BUILD WORK: checks an installed SDK
# from the outside.  The example provider is built out of tree with gcc
# through pkg-config (shared and --static) and with CMake through
# find_package (ZunCp::cp and ZunCp::cp_static), and each build is run under
# the installed agent simulator; a provider whose own globals are named like
# the library's internals links statically and keeps them; a C and a C++
# reader of the configuration build with both forms and read it; the archive
# defines only the exported names and the framework services, and a
# framework library linked ahead of it replaces the stand-in; the shared
# library exports only the public interface; nothing installed refers to
# the source or build tree.
set -u
prefix=$1 src=$2 build=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sessions.sh"
rm -rf "$work"
mkdir -p "$work"
libdir=$(dirname "$(find "$prefix" -name 'libzun_cp.so.1' | head -n 1)")
examples=$prefix/share/zun/examples
agent=$prefix/bin/agent_sim
failed=0
step() { "$@" || failed=1; }

# compile NAME COMMAND...: one build, its output in WORK/NAME.build.log.
compile() {
    local name=$1
    shift
    # The linker also searches LD_LIBRARY_PATH: a build must not need it.
    if env -u LD_LIBRARY_PATH "$@" >"$work/$name.build.log" 2>&1; then return 0; fi
    echo "FAILED: building $name:"
    tail -n 30 "$work/$name.build.log"
    return 1
}

strict=(-std=c99 -Wall -Wextra -Werror -pedantic)
export PKG_CONFIG_PATH=$libdir/pkgconfig
# The installed library is found where it lies, as a provider's
# installation would arrange; the static builds need nothing.
export LD_LIBRARY_PATH=$libdir

compile pkgconfig gcc "${strict[@]}" -o "$work/pkgconfig" "$examples/example_provider.c" \
    $(pkg-config --cflags --libs zun-cp) &&
    step run_session "pkg-config (shared)" "$agent" "$example_session" "$work/pkgconfig.log" -- "$work/pkgconfig" ||
    failed=1
compile pkgconfig_static gcc "${strict[@]}" -static -o "$work/pkgconfig_static" \
    "$examples/example_provider.c" $(pkg-config --cflags --libs --static zun-cp) &&
    step run_session "pkg-config --static" "$agent" "$example_session" "$work/pkgconfig_static.log" \
        -- "$work/pkgconfig_static" || failed=1
for variant in shared static; do
    flag=OFF
    [ $variant = static ] && flag=ON
    compile "cmake_$variant" sh -c "cmake -S '$examples' -B '$work/cmake_$variant' \
        -DCMAKE_PREFIX_PATH='$prefix' -DEXAMPLE_STATIC=$flag && cmake --build '$work/cmake_$variant'" &&
        step run_session "find_package ($variant)" "$agent" "$example_session" "$work/cmake_$variant.log" \
            -- "$work/cmake_$variant/example_provider" || failed=1
done

# A provider with globals and classes of its own named like the library's
# internals links statically and keeps them (tests/build/same_names).
same=$here/same_names
build_same_names "$work/same_names_pkgconfig" "$examples/example_provider.c" &&
    step run_session "same names, pkg-config --static" "$agent" "$example_session" \
        "$work/same_names_pkgconfig.log" -- "$work/same_names_pkgconfig" || failed=1
compile same_names_cmake sh -c "cmake -S '$same' -B '$work/same_names_cmake' -DCMAKE_PREFIX_PATH='$prefix' \
    -DEXAMPLE_SOURCE='$examples/example_provider.c' && cmake --build '$work/same_names_cmake'" &&
    step run_session "same names, ZunCp::cp_static" "$agent" "$example_session" \
        "$work/same_names_cmake.log" -- "$work/same_names_cmake/same_names" || failed=1
# Readers of the configuration from outside the library, built from the
# installed headers with both library forms: a C provider reads a subnode
# environment, a C++ reader of a sectioned source loads sections and reads
# them back (tests/build/sdk_*_reader.*).
same_output() {
    if "$1" 2>"$1.err" | diff -u "$2" - >"$1.diff"; then echo "ok: $(basename "$1")"; return 0; fi
    echo "FAILED: $(basename "$1") printed otherwise:"
    head -n 30 "$1.diff"
    return 1
}
for form in shared static; do
    libs=$(pkg-config --cflags --libs zun-cp)
    [ $form = static ] && libs="-static $(pkg-config --cflags --libs --static zun-cp)"
    compile "env_reader_$form" gcc "${strict[@]}" -o "$work/env_reader_$form" "$here/sdk_env_reader.c" $libs &&
        step same_output "$work/env_reader_$form" "$here/sdk_env_reader.expected" || failed=1
    compile "sections_reader_$form" g++ -std=c++11 -Wall -Wextra -Werror -pedantic \
        -o "$work/sections_reader_$form" "$here/sdk_sections_reader.cpp" $libs &&
        step same_output "$work/sections_reader_$form" "$here/sdk_sections_reader.expected" || failed=1
done

step bash "$here/archive_symbols.sh" "$libdir/libzun_cp.a" "$prefix/include" "$src/util/framework.h"

# The framework stand-in stays replaceable by a link change: a framework
# library linked ahead of the archive (here a shared one made of the
# stand-in member itself) takes its place, and the member is left out.
framework_replaced() {
    local dir=$work/framework
    mkdir -p "$dir" &&
        (cd "$dir" && ar x "$libdir/libzun_cp.a" zun_framework.o) &&
        compile framework_lib gcc -shared -o "$dir/libplatform_fw.so" "$dir/zun_framework.o" -lstdc++ -lpthread &&
        compile framework_provider gcc -std=c99 -o "$dir/provider" "$examples/example_provider.c" \
            $(pkg-config --cflags zun-cp) -L"$dir" -lplatform_fw $(pkg-config --libs --static zun-cp) || return 1
    if nm "$dir/provider" | grep -qE ' T (BASE|TRACE)_'; then
        echo "FAILED: the stand-in member was linked although a framework library came first"
        return 1
    fi
    LD_LIBRARY_PATH=$dir:$libdir run_session "framework library ahead of the archive" "$agent" \
        "$example_session" "$dir/provider.log" -- "$dir/provider"
}
step framework_replaced

step bash "$here/exported_symbols.sh" "$libdir/libzun_cp.so.1" "$prefix/include"
step no_tree_references "$prefix" "$src" "$build"
exit $failed
