#!/bin/bash
# hardening_check.sh DIR: every ELF file under DIR is built hardened.
# hardening-check (devscripts) checks position independence, the stack
# protector, fortified libc calls, full RELRO and BIND_NOW, and fails on
# any miss.  Its control-flow check reads the IBT marking of the whole
# file, which the linker drops as soon as one start file of the C runtime
# lacks it (Debian 12's do); in its place the code itself is checked for
# the branch-target markers -fcf-protection puts at function entries:
# every exported function starts with one, and a file that exports none
# has more of them than the start files bring.
set -u
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/sessions.sh"
failed=0
checked=0

# cf_markers FILE: "FUNCTIONS UNMARKED TOTAL" of FILE's code: exported
# functions, those of them not starting with endbr, endbr instructions.
cf_markers() {
    local f=$1
    # _start, _init and _fini come from the start files themselves.
    nm -D --defined-only "$f" 2>/dev/null | awk '$2 ~ /^[TWi]$/ && $3 !~ /^_(start|init|fini)$/ {print "x", $1}' |
        cat - <(objdump -d --no-show-raw-insn "$f" 2>/dev/null) | awk '
        function bare(a) {sub(/^0+/, "", a); return a}
        $1 == "x" {want[bare($2)] = 1; next}
        /^ *[0-9a-f]+:\t/ {
            addr = $1; sub(":", "", addr); addr = bare(addr)
            if (addr in want) {functions++; if ($2 !~ /^endbr/) unmarked++; delete want[addr]}
            if ($2 ~ /^endbr/) total++
        }
        END {print functions + 0, unmarked + 0, total + 0}'
}

while IFS= read -r f; do
    checked=$((checked + 1))
    if ! out=$(hardening-check --nocfprotection "$f" 2>&1); then
        echo "FAILED: hardening of $f:"
        echo "$out" | grep ': no' | grep -v 'ignored' | sed 's/^/    /'
        failed=1
    fi
    read -r functions unmarked total < <(cf_markers "$f")
    if [ "$functions" -gt 0 ] && [ "$unmarked" -gt 0 ]; then
        echo "FAILED: $f: $unmarked of $functions exported functions start without a branch-target marker"
        failed=1
    elif [ "$functions" -eq 0 ] && [ "$total" -le 4 ]; then
        echo "FAILED: $f: $total branch-target markers, no more than the start files bring"
        failed=1
    fi
done < <(elf_files "$dir")

if [ "$checked" -eq 0 ]; then
    echo "FAILED: no ELF files under $dir"
    exit 1
fi
[ $failed -eq 0 ] && echo "ok: $checked ELF files under $(basename "$dir") are hardened (PIE, stack protector, fortify, RELRO, BIND_NOW, branch-target markers)"
exit $failed
