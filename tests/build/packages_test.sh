#!/bin/bash
# packages_test.sh PACKAGE_DIR ARCH SOURCE BUILD WORK: checks the Debian
# packages of one build from the outside.  Each of the four packages is
# there for ARCH, owns its files as root, carries copyright and changelog
# and computed Depends; lintian (when installed) finds no error.  They are
# unpacked with dpkg-deb -x into WORK/root (never into the machine), and
# the packaged gm_neb_client runs under the packaged simulator against the
# packaged stand-in installation, the packaged plug-in under the packaged
# host; the packaged library exports only the public interface and nothing
# refers to the source or build tree.
set -u
debs=$1 arch=$2 src=$3 build=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sessions.sh"
rm -rf "$work"
mkdir -p "$work/root"
root=$work/root
failed=0
fail() { echo "FAILED: $*"; failed=1; }

for pkg in gm-neb-client diagsweep libzun-cp1 libzun-cp-dev; do
    deb=$debs/${pkg}_*_$arch.deb
    # shellcheck disable=SC2086
    deb=$(ls $deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || { fail "no $pkg package for $arch in $debs"; continue; }
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$pkg: Architecture is $(dpkg-deb -f "$deb" Architecture)"
    [ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "$pkg: no Depends"
    owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
    [ -z "$owners" ] || fail "$pkg: files not owned by root: $owners"
    for doc in copyright changelog.Debian.gz; do
        dpkg-deb -c "$deb" | grep -q "/usr/share/doc/$pkg/$doc\$" || fail "$pkg: no $doc"
    done
    dpkg-deb -x "$deb" "$root"
    echo "ok: $pkg ($arch): $(dpkg-deb -f "$deb" Depends)"
done

if command -v lintian >/dev/null 2>&1; then
    if lintian --allow-root --no-tag-display-limit "$debs"/*_"$arch".deb >"$work/lintian.log" 2>&1 ||
        ! grep -q '^E: ' "$work/lintian.log"; then
        echo "ok: lintian, no errors ($(grep -c '^W: ' "$work/lintian.log") warnings, in $work/lintian.log)"
    else
        fail "lintian:"
        grep '^E: ' "$work/lintian.log"
    fi
else
    echo "skipped: lintian (not installed)"
fi

libdir=$(dirname "$(find "$root" -name 'libzun_cp.so.1' | head -n 1)")
bash "$here/exported_symbols.sh" "$libdir/libzun_cp.so.1" "$root/usr/include" || failed=1
no_tree_references "$root" "$src" "$build" || failed=1
# The packaged archive: its names, and a provider with same-named globals
# and classes of its own linked statically against it and run.
bash "$here/archive_symbols.sh" "$libdir/libzun_cp.a" "$root/usr/include" "$src/util/framework.h" ||
    failed=1
word=()
[ "$arch" = i386 ] && word=(-m32)
PKG_CONFIG_PATH=$libdir/pkgconfig build_same_names "$work/same_names" \
    "$root/usr/share/zun/examples/example_provider.c" "${word[@]}" &&
    run_session "same names, packaged libzun_cp.a ($arch)" "$root/usr/bin/agent_sim" "$example_session" \
        "$work/same_names.log" -- "$work/same_names" || failed=1

install=$work/install
bash "$root/usr/share/zun/installation/make_install.sh" "$install" >/dev/null || fail "make_install.sh"
run_session "packaged gm_neb_client under the packaged simulator ($arch)" "$root/usr/bin/agent_sim" \
    "$(cat "$install/demo_session")" "$work/replica.log" --env "VANTOHOME=$install" --env "GM_CACHE_DIR=$install/cache" \
    -- "$root/usr/bin/gm_neb_client" || failed=1

# The packaged plug-in under the packaged host: a local collection on the
# stand-in installation, and a failed check shown from the packaged message
# catalog, ending the host with status 8.
host=("$root/usr/libexec/zun/cli_host" -l "$(find "$root" -name diagsweep.so | head -n 1)" diagsweep)
out=$work/diagsweep-out
mkdir -p "$out"
if env VANTOHOME="$install" PRYX_BASE="$install/base" "${host[@]}" -o all logs -d "$out" \
        </dev/null >"$work/plugin.log" 2>&1 && grep -q 'options: -all -logs' "$out/diagsweep-local.txt"; then
    echo "ok: packaged diagsweep collects under the packaged host ($arch)"
else
    fail "packaged diagsweep under the packaged host ($arch; $work/plugin.log)"
    tail -n 20 "$work/plugin.log"
fi
env VANTOHOME="$work/nowhere" PRYX_BASE="$install/base" "${host[@]}" </dev/null >"$work/plugin_check.log" 2>&1
status=$?
if [ $status -eq 8 ] && grep -q '^103E .*does not exist' "$work/plugin_check.log"; then
    echo "ok: the packaged catalog words a failed check, status 8 ($arch)"
else
    fail "failed check under the packaged host: status $status ($work/plugin_check.log)"
    tail -n 20 "$work/plugin_check.log"
fi
exit $failed
