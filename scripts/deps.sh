#!/bin/bash
# Installs the Debian packages that the build and the test suite need, when
# any is missing: as root, or through sudo when it asks no password.
# Otherwise prints the command to run and fails.  Silent when all is there.
set -u

native=$(dpkg --print-architecture)
# Expat for both targets: named with their architectures.
packages=(
    cmake make g++ g++-multilib
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    "libexpat1-dev:$native" libexpat1-dev:i386
    clang libclang-rt-14-dev
    python3
)

missing=()
for p in "${packages[@]}"; do
    # One line per installed architecture of the package.
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qx "install ok installed" || missing+=("$p")
done
need_i386=0
dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 || need_i386=1

[ ${#missing[@]} -eq 0 ] && exit 0

steps=()
[ $need_i386 -eq 1 ] && steps+=("dpkg --add-architecture i386")
steps+=("apt-get update" "DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}")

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

echo "deps: installing ${missing[*]}"
for s in "${steps[@]}"; do
    "${run[@]}" sh -c "$s" || { echo "deps: failed: $s" >&2; exit 1; }
done
