#!/bin/bash
# packages_test.sh SOURCE WORK AMD64_BUILD I386_BUILD: checks the Debian
# packages of the two builds (BUILD/packages) from the outside, never in
# the machine.
#  - Each package is there for its architecture with its Multi-Arch field,
#    owns its files as root, carries copyright and changelog, and has
#    computed Depends wherever it holds ELF files; lintian reports nothing
#    but initial-upload-closes-no-bugs.
#  - Each architecture's packages are installed into a scratch root with
#    dpkg --root, then both architectures together into one (WORK/root):
#    the "same" packages of both, the "foreign" ones of amd64
#    (scripts/install_scratch_root.sh).
#  - From that root one provider per architecture is built and run under
#    the installed simulator, and traces through a replacement framework
#    library; the packaged gm_neb_client (each architecture's) runs against
#    the stand-in installation, each architecture's plug-in under its host;
#    the archives and shared libraries export only their interface; every
#    packaged ELF file is hardened and nothing refers to the source or
#    build trees.
set -u
src=$1 work=$2 build_amd64=$3 build_i386=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sessions.sh"
rm -rf "$work"
mkdir -p "$work"
root=$work/root
failed=0
fail() { echo "FAILED: $*"; failed=1; }
# package | Multi-Arch
packages=("gm-neb-client|foreign" "diagsweep|same" "libzun-cp1|same" "libzun-framework1|same"
    "libzun-cp-dev|same" "zun-sdk-tools|foreign")
declare -A triplet=([amd64]=x86_64-linux-gnu [i386]=i386-linux-gnu)
declare -A debs=([amd64]=$build_amd64/packages [i386]=$build_i386/packages)
declare -A word=([amd64]="" [i386]=-m32)

# deb_of ARCH PACKAGE: the package file, empty when there is none.
deb_of() {
    local f
    for f in "${debs[$1]}/$2_"*"_$1.deb"; do [ -f "$f" ] && echo "$f"; done | head -n 1
}

# The packages one by one.
install_list=()
for arch in amd64 i386; do
    for entry in "${packages[@]}"; do
        pkg=${entry%|*} multiarch=${entry#*|}
        deb=$(deb_of "$arch" "$pkg")
        [ -n "$deb" ] || { fail "no $pkg package for $arch in ${debs[$arch]}"; continue; }
        [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$pkg: Architecture is $(dpkg-deb -f "$deb" Architecture)"
        [ "$(dpkg-deb -f "$deb" Multi-Arch)" = "$multiarch" ] ||
            fail "$pkg ($arch): Multi-Arch is '$(dpkg-deb -f "$deb" Multi-Arch)', not $multiarch"
        listing=$(dpkg-deb -c "$deb")
        owners=$(awk '$2 != "root/root"' <<<"$listing")
        [ -z "$owners" ] || fail "$pkg: files not owned by root: $owners"
        for doc in copyright changelog.Debian.gz; do
            grep -q "/usr/share/doc/$pkg/$doc\$" <<<"$listing" || fail "$pkg: no $doc"
        done
        unpacked=$work/unpacked/$arch/$pkg
        mkdir -p "$unpacked"
        dpkg-deb -x "$deb" "$unpacked"
        depends=$(dpkg-deb -f "$deb" Depends)
        if [ -n "$(elf_files "$unpacked")" ] && ! grep -q 'libc6' <<<"$depends"; then
            fail "$pkg ($arch) holds ELF files but its Depends name no C runtime: '$depends'"
        fi
        [ "$arch" = amd64 ] || [ "$multiarch" = same ] && install_list+=("$deb")
        echo "ok: $pkg ($arch, Multi-Arch: $multiarch): ${depends:-no Depends}"
    done
    if lintian --allow-root --tag-display-limit 0 "${debs[$arch]}"/*_"$arch".deb >"$work/lintian-$arch.log" 2>&1 ||
        ! grep -q '^E: ' "$work/lintian-$arch.log"; then
        others=$(grep -E '^[EW]: ' "$work/lintian-$arch.log" | grep -v ' initial-upload-closes-no-bugs ')
        if [ -z "$others" ]; then
            echo "ok: lintian ($arch): no errors, no warnings but initial-upload-closes-no-bugs"
        else
            fail "lintian ($arch):"
            echo "$others" | sed 's/^/    /'
        fi
    else
        fail "lintian ($arch) did not run:"
        tail -n 5 "$work/lintian-$arch.log"
    fi
done

# Each architecture alone, then both together, each into a scratch root
# of its own (scripts/install_scratch_root.sh, as the packaging guide
# shows).
installed_ours() {
    dpkg-query --admindir="$1/var/lib/dpkg" -W -f '${db:Status-Abbrev} ${binary:Package}\n' |
        awk -v ours="$ours" '$1 == "ii" {name = $2; sub(/:.*/, "", name); if (index(ours, " " name " ")) print $2}' |
        sort | tr '\n' ' '
}
ours=" $(for e in "${packages[@]}"; do printf '%s ' "${e%|*}"; done)"
for arch in amd64 i386; do
    # shellcheck disable=SC2046
    if bash "$src/scripts/install_scratch_root.sh" "$work/root-$arch" $(for e in "${packages[@]}"; do
            deb_of "$arch" "${e%|*}"; done) >"$work/dpkg-$arch.log" 2>&1; then
        echo "ok: $arch alone installed with dpkg --root: $(installed_ours "$work/root-$arch")"
    else
        fail "dpkg --root could not install the $arch packages ($work/dpkg-$arch.log):"
        tail -n 20 "$work/dpkg-$arch.log" | sed 's/^/    /'
    fi
done
# dpkg lists a "same" package with its architecture, a foreign one without.
expected=$(for e in "${packages[@]}"; do
    if [ "${e#*|}" = same ]; then printf '%s:amd64\n%s:i386\n' "${e%|*}" "${e%|*}"; else echo "${e%|*}"; fi
done | sort | tr '\n' ' ')
if bash "$src/scripts/install_scratch_root.sh" "$root" "${install_list[@]}" >"$work/dpkg.log" 2>&1; then
    together=$(installed_ours "$root")
    if [ "$together" = "$expected" ]; then
        echo "ok: both architectures installed together with dpkg --root: $together"
    else
        fail "installed together: '$together', not '$expected'"
    fi
else
    fail "dpkg --root could not install both architectures together ($work/dpkg.log):"
    tail -n 20 "$work/dpkg.log" | sed 's/^/    /'
    exit 1
fi

agent=$root/usr/bin/agent_sim
install=$work/installation
bash "$root/usr/share/zun/installation/make_install.sh" "$install" >/dev/null || fail "make_install.sh"
for arch in amd64 i386; do
    libdir=$root/usr/lib/${triplet[$arch]}
    flags=(${word[$arch]})
    export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$libdir/pkgconfig
    # The example provider, built from the root as on a system with both
    # architectures' development packages.
    provider=$work/provider-$arch
    if gcc "${flags[@]}" -std=c99 -Wall -Wextra -Werror -pedantic -o "$provider" \
            "$root/usr/share/zun/examples/example_provider.c" $(pkg-config --cflags --libs zun-cp) \
            -Wl,-rpath-link,"$libdir" >"$provider.build.log" 2>&1; then
        run_session "a provider for $arch built from the co-installed root" "$agent" "$example_session" \
            "$provider.log" --env "LD_LIBRARY_PATH=$libdir" -- "$provider" || failed=1
        framework_library_replaced "$work/framework-$arch" "$libdir" "$provider" "$agent" "$src" "${flags[@]}" ||
            failed=1
    else
        fail "building a provider for $arch from the root:"
        tail -n 20 "$provider.build.log"
    fi
    # A system's pkg-config file names plain paths, which pkg-config leaves
    # out as the system's own.
    pc=$(PKG_CONFIG_SYSROOT_DIR= pkg-config --cflags --libs zun-cp 2>&1 | xargs)
    if grep -qx 'prefix=/usr' "$libdir/pkgconfig/zun-cp.pc" && ! grep -q pcfiledir "$libdir/pkgconfig/zun-cp.pc" &&
        [ "$pc" = "-lzun_cp" ]; then
        echo "ok: the packaged zun-cp.pc names plain paths ($arch): $pc"
    else
        fail "the packaged zun-cp.pc ($arch) does not name plain paths:"
        cat "$libdir/pkgconfig/zun-cp.pc"
    fi
    bash "$here/exported_symbols.sh" "$libdir/libzun_cp.so.1" "$root/usr/include" || failed=1
    # The packaged archive: its names, and a provider with same-named
    # globals and classes of its own linked statically against it and run.
    bash "$here/archive_symbols.sh" "$libdir/libzun_cp.a" "$root/usr/include" "$src/util/framework.h" ||
        failed=1
    build_same_names "$work/same_names-$arch" "$root/usr/share/zun/examples/example_provider.c" "${flags[@]}" &&
        run_session "same names, packaged libzun_cp.a ($arch)" "$agent" "$example_session" \
            "$work/same_names-$arch.log" -- "$work/same_names-$arch" || failed=1
    unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR

    # Each architecture's gm_neb_client (one is installed at a time).
    run_session "packaged gm_neb_client ($arch) under the packaged simulator" "$agent" \
        "$(cat "$install/demo_session")" "$work/replica-$arch.log" --env "VANTOHOME=$install" \
        --env "GM_CACHE_DIR=$install/cache" --env "LD_LIBRARY_PATH=$libdir" \
        -- "$work/unpacked/$arch/gm-neb-client/usr/bin/gm_neb_client" || failed=1

    # The plug-in under its host: a local collection on the stand-in
    # installation, and a failed check shown from the packaged catalog,
    # ending the host with status 8.
    host=("$libdir/zun/cli_host" -l "$libdir/zun/plugins/diagsweep.so" diagsweep)
    out=$work/diagsweep-$arch
    mkdir -p "$out"
    if env VANTOHOME="$install" PRYX_BASE="$install/base" "${host[@]}" -o all logs -d "$out" \
            </dev/null >"$out.log" 2>&1 && grep -q 'options: -all -logs' "$out/diagsweep-local.txt"; then
        echo "ok: packaged diagsweep collects under the packaged host ($arch)"
    else
        fail "packaged diagsweep under the packaged host ($arch; $out.log)"
        tail -n 20 "$out.log"
    fi
    env VANTOHOME="$work/nowhere" PRYX_BASE="$install/base" "${host[@]}" </dev/null >"$out.check.log" 2>&1
    status=$?
    if [ $status -eq 8 ] && grep -q '^103E .*does not exist' "$out.check.log"; then
        echo "ok: the packaged catalog words a failed check, status 8 ($arch)"
    else
        fail "failed check under the packaged host ($arch): status $status ($out.check.log)"
        tail -n 20 "$out.check.log"
    fi
done

# Every packaged ELF file, of both architectures; the check itself names
# each miss of a file built without hardening.
bash "$here/hardening_check.sh" "$work/unpacked" || failed=1
mkdir -p "$work/unhardened"
printf '#include <stdio.h>\nint main(int c, char **v) { char b[64]; snprintf(b, sizeof b, "%%s", v[c - 1]); return puts(b) < 0; }\n' |
    gcc -O2 -fno-stack-protector -fcf-protection=none -U_FORTIFY_SOURCE -no-pie -Wl,-z,norelro -Wl,-z,lazy \
        -x c -o "$work/unhardened/plain" - || fail "building an unhardened program"
misses=$(bash "$here/hardening_check.sh" "$work/unhardened" 2>&1)
for miss in 'Position Independent Executable: no' 'Stack protected: no' 'Fortify Source functions: no' \
    'Read-only relocations: no' \
    'Immediate binding: no' 'branch-target markers, no more'; do
    grep -q "$miss" <<<"$misses" || fail "the hardening check does not name \"$miss\" of an unhardened program"
done
for build in "$build_amd64" "$build_i386"; do
    no_tree_references "$work/unpacked" "$src" "$build" || failed=1
done
exit $failed
