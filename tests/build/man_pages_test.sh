#!/bin/bash
# man_pages_test.sh PREFIX SOURCE WORK: checks the installed man pages from
# the outside.  Every page of docs/man is installed (compressed) and every
# installed page comes from there; each passes mandoc's lint with no
# warning and renders with man -l without a complaint; every function the
# shared library exports has a page of its name; and every program of a
# section-3 page's EXAMPLES (its unindented literal blocks) compiles and
# links against the installed SDK as C99 and as C++11 with warnings as
# errors (as C++11 only, when marked so: the C++ interface's pages).
set -u
prefix=$1 src=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
mandir=$prefix/share/man
failed=0
fail() { echo "FAILED: $*"; failed=1; }

for source in "$src"/docs/man/*.[1-8]; do
    name=$(basename "$source")
    section=${name##*.}
    [ -f "$mandir/man$section/$name.gz" ] || fail "$name is not installed in man$section"
done
pages=0
for page in "$mandir"/man*/*.gz; do
    [ -e "$page" ] || continue
    name=$(basename "$page" .gz)
    if [ -L "$page" ]; then
        [ -f "$page" ] || fail "$name links to nothing"
        continue
    fi
    pages=$((pages + 1))
    [ -f "$src/docs/man/$name" ] || fail "$name is installed but not in docs/man"
    lint=$(zcat "$page" | mandoc -Tlint -W warning 2>&1)
    [ -z "$lint" ] || fail "$name: $lint"
    # As lintian renders a page: with groff's warnings on.
    complaints=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$complaints" ] || fail "$name: man -l: $complaints"
done
[ "$pages" -gt 0 ] && echo "ok: $pages man pages lint clean and render"

libdir=$(dirname "$(find "$prefix" -name 'libzun_cp.so.1' | head -n 1)")
# A C++ method counts under its class's page.
missing=$(nm -DC --defined-only "$libdir/libzun_cp.so.1" |
    awk '$2 == "T" {$1 = $2 = ""; sub(/^ +/, ""); sub(/@.*/, ""); sub(/\(.*/, ""); sub(/::.*/, ""); print}' |
    sort -u | while read -r fn; do [ -e "$mandir/man3/$fn.3.gz" ] || echo "$fn"; done)
if [ -n "$missing" ]; then fail "exported functions without a page: $(echo $missing)"; else echo "ok: every exported function has a page"; fi

# The programs of one page's EXAMPLES, one file each: WORK/NAME.N.c, or
# WORK/NAME.N.cpp for one after the comment line '.\" example: C++'.
extract() {
    zcat "$1" | awk -v out="$work/$2" '
        /^\.Sh / {examples = ($0 == ".Sh EXAMPLES")}
        examples && $0 == ".\\\" example: C++" {cxx = 1; next}
        examples && $0 == ".Bd -literal" {n++; file = out "." n (cxx ? ".cpp" : ".c"); cxx = 0; printf "" > file; next}
        file != "" && $0 == ".Ed" {close(file); file = ""; next}
        file != "" {gsub(/\\&/, ""); gsub(/\\-/, "-"); gsub(/\\e/, "\\"); print > file}
        END {print n + 0}'
}

export PKG_CONFIG_PATH=$libdir/pkgconfig
cflags=$(pkg-config --cflags zun-cp) libs=$(pkg-config --libs zun-cp)
strict=(-Wall -Wextra -Werror -pedantic)
programs=0
for page in "$mandir"/man3/*.3.gz; do
    [ -L "$page" ] && continue
    name=$(basename "$page" .3.gz)
    count=$(extract "$page" "$name")
    [ "$count" -gt 0 ] || { fail "$name(3) has no program in EXAMPLES"; continue; }
    for ((i = 1; i <= count; ++i)); do
        program=$work/$name.$i.c
        [ -f "$program" ] || program=$work/$name.$i.cpp
        # shellcheck disable=SC2086
        [ "${program##*.}" = cpp ] ||
            gcc -std=c99 "${strict[@]}" $cflags -o "$program.c99" "$program" $libs >"$program.c99.log" 2>&1 ||
            fail "$name(3) example $i as C99: $(head -n 5 "$program.c99.log")"
        # shellcheck disable=SC2086
        g++ -x c++ -std=c++11 "${strict[@]}" $cflags -o "$program.cxx11" "$program" $libs >"$program.cxx11.log" 2>&1 ||
            fail "$name(3) example $i as C++11: $(head -n 5 "$program.cxx11.log")"
        programs=$((programs + 1))
    done
done
[ "$failed" -eq 0 ] && echo "ok: $programs example programs compile (C99 and C++11, C++ ones as C++11)"
exit $failed
