#!/bin/bash
# install_scratch_root.sh ROOT DEB...: installs the packages into ROOT, a
# scratch folder that dpkg treats as a system of its own (dpkg --root), with
# the i386 architecture added; never into the machine, and as any user.
# The packages they depend on besides each other (the C runtime, expat)
# are recorded in ROOT as the machine has them: records only, so that dpkg
# checks every Depends; the programs run on the machine's libraries.  Fails
# when the machine lacks one of those, or when dpkg refuses the packages
# (a missing dependency, two architectures' files that differ).
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 ROOT DEB..." >&2
    exit 2
fi
root=$1
shift
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers" "$root/var/log"
[ -f "$admin/status" ] || : >"$admin/status"
[ -f "$admin/available" ] || : >"$admin/available"

dpkg_root() {
    local -a as_user=()
    [ "$(id -u)" -eq 0 ] || as_user=(--force-not-root)
    HOME=$root PATH=$PATH:/usr/sbin:/sbin dpkg --root="$root" --admindir="$admin" \
        --log="$root/var/log/dpkg.log" "${as_user[@]}" "$@"
}
dpkg_root --add-architecture i386 || exit 1

# NAME:ARCH of every dependency the packages name but do not hold.
ours=" "
for deb in "$@"; do ours+="$(dpkg-deb -f "$deb" Package) "; done
needed=$(for deb in "$@"; do
    arch=$(dpkg-deb -f "$deb" Architecture)
    dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/\|.*//; s/\(.*//; s/ //g' | grep . | sed "s/\$/:$arch/"
done | sort -u)
bad=0
for dep in $needed; do
    case "$ours" in *" ${dep%:*} "*) continue ;; esac
    dpkg-query --admindir="$admin" -W "$dep" >/dev/null 2>&1 && continue
    if ! record=$(dpkg-query -s "$dep" 2>/dev/null); then
        echo "install_scratch_root: the machine has no $dep to stand for that dependency" >&2
        bad=1
        continue
    fi
    printf '%s\n\n' "$record" >>"$admin/status"
    # An empty file list: dpkg would warn of a missing one.
    if grep -qx 'Multi-Arch: same' <<<"$record"; then : >"$admin/info/$dep.list"; else : >"$admin/info/${dep%:*}.list"; fi
done
[ $bad -eq 0 ] || exit 1
dpkg_root -i "$@"
