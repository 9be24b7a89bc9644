#!/bin/bash
# deps_test.sh SOURCE WORK: scripts/deps.sh against stand-ins for dpkg,
# dpkg-query, apt-get and id (WORK/bin, first on PATH), never the machine's.
# The stand-in machine has every package of the "package" set but dpkg-dev
# and file, and its apt would upgrade libc6 to install them.  deps.sh must
# pass only the missing packages to apt-get install, name the upgrade
# before installing, say nothing and call no apt when nothing is missing,
# and change nothing with --dry-run.
set -u
src=$1 work=$2
rm -rf "$work"
mkdir -p "$work/bin"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
# -W -f=FORMAT PACKAGE
for p in $STUB_INSTALLED; do [ "$p" = "$3" ] && { echo "install ok installed"; exit 0; }; done
exit 1
EOF
cat >"$work/bin/dpkg" <<'EOF'
#!/bin/sh
case "$1" in
    --print-architecture) echo amd64 ;;
    --print-foreign-architectures) echo i386 ;;
    *) echo "dpkg $*" >>"$STUB_LOG" ;;
esac
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
case " $* " in
    *" -s "*)
        echo "Inst libc6 [2.36-9] (2.36-9+deb12u4 Debian:12.5/stable [amd64])"
        echo "Inst file (1:5.44-3 Debian:12.5/stable [amd64])" ;;
esac
EOF
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
chmod +x "$work/bin/"*

all="cmake make g++ libexpat1-dev:amd64 g++-multilib libexpat1-dev:i386 libstdc++6:i386 dpkg-dev file binutils"
# deps SET_ARGS...: runs deps.sh on the stand-in machine; output in $out,
# the stand-ins' calls in $log.
deps() {
    log=$work/calls.log out=$work/out.log
    : >"$log"
    env PATH="$work/bin:$PATH" STUB_LOG="$log" STUB_INSTALLED="$installed" \
        bash "$src/scripts/deps.sh" "$@" >"$out" 2>&1
}

installed=$(echo "$all" | sed 's/ dpkg-dev file / /')
deps package
install_line=$(grep -n '^apt-get install -y' "$log")
if [ "$(grep '^apt-get install -y' "$log")" != "apt-get install -y --no-install-recommends dpkg-dev file" ]; then
    fail "deps.sh installed other than the missing packages: ${install_line:-no install}"
fi
upgrade=$(grep -n 'upgrading: libc6 2.36-9 -> 2.36-9+deb12u4$' "$out" | cut -d: -f1)
install=$(grep -n '^deps: apt-get install' "$out" | cut -d: -f1)
if [ -n "$upgrade" ] && [ -n "$install" ] && [ "$upgrade" -lt "$install" ]; then
    echo "ok: deps.sh installs only the missing packages and names the upgrade first"
else
    fail "deps.sh did not name the upgrade of libc6 before installing:"
    sed 's/^/    /' "$out"
fi

deps --dry-run package
if grep -q '^apt-get install -y' "$log" || grep -q '^apt-get update' "$log" ||
    ! grep -q 'would upgrade libc6 2.36-9 -> 2.36-9+deb12u4' "$out"; then
    fail "deps.sh --dry-run changed the machine or did not say what it would upgrade:"
    sed 's/^/    /' "$log" "$out"
else
    echo "ok: deps.sh --dry-run says what it would do and changes nothing"
fi

installed=$all
deps package
if [ -s "$log" ] || [ -s "$out" ]; then
    fail "deps.sh with nothing missing called apt or spoke: $(cat "$log" "$out")"
else
    echo "ok: deps.sh with nothing missing is silent and leaves apt alone"
fi
exit $failed
