#!/bin/bash
# Installs the Debian packages that a set of jobs needs, those missing only:
# as root, or through sudo when it asks no password.  Otherwise prints the
# command to run and fails.  Silent when all is there.
#
#   scripts/deps.sh demo       # the demo: cmake, a C++ compiler, libexpat
#   scripts/deps.sh package    # build the Debian packages of both architectures
#   scripts/deps.sh provider   # build a provider against the installed SDK (both architectures)
#   scripts/deps.sh test       # the test command: all of the above and the rest (default)
#   scripts/deps.sh --dry-run SET   # say what would be installed or upgraded, change nothing
#
# Installed packages are left as they are, unless a missing one needs a
# newer version of one of them: apt is asked first (a simulation), and the
# packages it would upgrade are named before anything is installed.  One
# line per step; apt's own output goes to build/deps.log, shown only when a
# step fails.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
dry_run=0
if [ "${1:-}" = --dry-run ]; then
    dry_run=1
    shift
fi
set_name=${1:-test}
native=$(dpkg --print-architecture)

demo=(cmake make g++ "libexpat1-dev:$native")
# The i386 packages are built by the -m32 build, whose Depends are computed
# from the i386 libraries; CPack needs file, and dpkg-shlibdeps (dpkg-dev)
# for the Depends.
package=("${demo[@]}" g++-multilib libexpat1-dev:i386 libstdc++6:i386 dpkg-dev file binutils)
provider=(gcc libc6-dev gcc-multilib pkg-config cmake make)
case "$set_name" in
    demo) packages=("${demo[@]}") ;;
    package) packages=("${package[@]}") ;;
    provider) packages=("${provider[@]}") ;;
    test)
        # The sdk stage checks packages with lintian and hardening-check
        # (devscripts).
        packages=("${package[@]}" "${provider[@]}"
            googletest libgtest-dev libgmock-dev libbenchmark-dev
            clang libclang-rt-14-dev
            lintian devscripts mandoc man-db
            python3 libpugixml-dev libxml2-dev) ;;
    *) echo "usage: $0 [--dry-run] [demo|package|provider|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    case " ${missing[*]} " in *" $p "*) continue ;; esac
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qx "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

add_arch=0
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386; then
    add_arch=1
fi
install="apt-get install -y --no-install-recommends ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
    run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    run=(sudo)
elif [ $dry_run -eq 0 ]; then
    line=""
    [ $add_arch -eq 1 ] && line="sudo dpkg --add-architecture i386 && "
    line+="sudo apt-get update && sudo $install"
    echo "deps: missing Debian packages: ${missing[*]}" >&2
    echo "deps: run this, then try again:" >&2
    echo "  $line" >&2
    exit 1
fi

mkdir -p "$root/build"
log=$root/build/deps.log
: >"$log"
# step TEXT COMMAND...: one line on the terminal, the output in the log.
step() {
    local text=$1
    shift
    echo "deps: $text" | cut -c1-100
    if ! "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "deps: failed: $text (whole output in $log)" >&2
        exit 1
    fi
}

echo "deps: missing: ${missing[*]}"
if [ $dry_run -eq 1 ]; then
    [ $add_arch -eq 1 ] && echo "deps: would run: dpkg --add-architecture i386 && apt-get update"
    # Without the i386 architecture apt cannot tell what its packages need.
    [ $add_arch -eq 1 ] || apt-get install -s --no-install-recommends "${missing[@]}" 2>/dev/null |
        awk '/^Inst [^ ]+ \[/ {sub(/\[/, "", $3); sub(/\]/, "", $3); sub(/\(/, "", $4); print "deps: would upgrade " $2 " " $3 " -> " $4}'
    echo "deps: would run: $install"
    exit 0
fi
[ $add_arch -eq 1 ] && step "dpkg --add-architecture i386" "${run[@]}" dpkg --add-architecture i386
step "apt-get update" "${run[@]}" apt-get update
# What apt would do: a package it lists with the version installed now
# ("Inst NAME [OLD] (NEW ...)") is one it would upgrade.
upgrades=$(apt-get install -s --no-install-recommends "${missing[@]}" 2>>"$log" |
    awk '/^Inst [^ ]+ \[/ {sub(/\[/, "", $3); sub(/\]/, "", $3); sub(/\(/, "", $4); printf "%s %s -> %s, ", $2, $3, $4}')
if [ -n "$upgrades" ]; then
    echo "deps: the missing packages need newer versions of installed ones; upgrading: ${upgrades%, }"
fi
step "$install" "${run[@]}" env DEBIAN_FRONTEND=noninteractive $install
