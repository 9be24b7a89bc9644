#!/bin/bash
# Installs the Debian packages that a set of jobs needs, when any is
# missing: as root, or through sudo when it asks no password.  Otherwise
# prints the command to run and fails.  Silent when all is there.
#
#   scripts/deps.sh demo   # the demo: cmake, a C++ compiler, libexpat
#   scripts/deps.sh test   # the test command: the demo's and the rest (default)
#
# One line per step; apt's own output goes to build/deps.log, shown only
# when a step fails.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
set_name=${1:-test}
native=$(dpkg --print-architecture)

demo=(cmake make g++ "libexpat1-dev:$native")
case "$set_name" in
    demo) packages=("${demo[@]}") ;;
    test)
        # The 32-bit build needs the i386 expat and C++ runtime (the
        # packages' Depends are computed from the i386 libraries); the
        # SDK stage builds and checks packages.
        packages=("${demo[@]}"
            g++-multilib libexpat1-dev:i386 libstdc++6:i386
            googletest libgtest-dev libgmock-dev libbenchmark-dev
            clang libclang-rt-14-dev
            pkg-config dpkg-dev file lintian
            python3 libpugixml-dev libxml2-dev) ;;
    *) echo "usage: $0 [demo|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qx "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

steps=()
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386; then
    steps+=("dpkg --add-architecture i386")
fi
steps+=("apt-get update"
    "DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}")

if [ "$(id -u)" -eq 0 ]; then
    run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    run=(sudo)
else
    line=""
    for s in "${steps[@]}"; do line+="${line:+ && }sudo ${s/DEBIAN_FRONTEND=noninteractive /}"; done
    echo "deps: missing Debian packages: ${missing[*]}" >&2
    echo "deps: run this, then try again:" >&2
    echo "  $line" >&2
    exit 1
fi

mkdir -p "$root/build"
log=$root/build/deps.log
: >"$log"
echo "deps: installing ${missing[*]} (apt's output in build/deps.log)"
for s in "${steps[@]}"; do
    echo "deps: ${s/DEBIAN_FRONTEND=noninteractive /}" | cut -c1-100
    if ! "${run[@]}" sh -c "$s" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "deps: failed: $s (whole output in $log)" >&2
        exit 1
    fi
done
