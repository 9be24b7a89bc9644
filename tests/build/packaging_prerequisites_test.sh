#!/bin/bash
# packaging_prerequisites_test.sh BUILD WORK: cpack in BUILD, on a PATH
# that lacks one of the tools computing Depends (dpkg-shlibdeps, file),
# stops with a message naming the tool and its Debian package, and leaves
# no package behind.  The PATH is the machine's with only that tool
# missing; packages go to WORK, never into BUILD/packages.
set -u
build=$1 work=$2
rm -rf "$work"
failed=0
# tool | Debian package
for entry in "dpkg-shlibdeps|dpkg-dev" "file|file"; do
    tool=${entry%|*} package=${entry#*|}
    bin=$work/$tool/bin
    mkdir -p "$bin"
    IFS=: read -r -a dirs <<<"$PATH"
    for d in "${dirs[@]}"; do
        for f in "$d"/*; do
            name=${f##*/}
            [ -x "$f" ] && [ "$name" != "$tool" ] && [ ! -e "$bin/$name" ] && ln -s "$f" "$bin/$name"
        done
    done
    out=$work/$tool/packages
    (cd "$build" && PATH=$bin cpack -G DEB -B "$out") >"$work/$tool.log" 2>&1
    status=$?
    if [ $status -ne 0 ] && grep -q "packaging needs $tool (Debian package $package)" "$work/$tool.log" &&
        [ -z "$(find "$out" -name '*.deb' 2>/dev/null)" ]; then
        echo "ok: without $tool, cpack stops and names it ($package)"
    else
        echo "FAILED: cpack without $tool: status $status, packages: $(find "$out" -name '*.deb' 2>/dev/null | wc -l) ($work/$tool.log)"
        tail -n 10 "$work/$tool.log"
        failed=1
    fi
done
exit $failed
