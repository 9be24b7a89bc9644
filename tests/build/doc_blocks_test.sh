#!/bin/bash
# doc_blocks_test.sh SOURCE WORK: runs the command blocks of the README and
# the guides that are marked runnable, as written, in a scratch copy of the
# tree with a scratch home, as a user without sudo: when started as root,
# as the unprivileged user "nobody"; every file's blocks in order, in one
# shell, each block from the top of the copy.
#
# Every ```sh block must carry a marker on the line right before it:
#   <!-- runnable -->                               run by this test
#   <!-- not run: REASON -->                        shown only (installs into the machine, ...)
# A runnable block must not ask for root (sudo, apt, dpkg -i).
set -u
src=$1 work=$2
docs=(README.md docs/provider-guide.md docs/operator-guide.md docs/development.md docs/packaging.md)
rm -rf "$work"
mkdir -p "$work/scripts"
# The copy and the home lie where the unprivileged user can reach them
# whatever the permissions above WORK (a clone under /root, say).
scratch=$(mktemp -d "${TMPDIR:-/tmp}/doc_blocks.XXXXXX")
chmod 755 "$scratch"
mkdir -p "$scratch/clone" "$scratch/home"
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# extract FILE: writes the runnable blocks as a script on standard output;
# fails, naming file and line, on an unmarked block or one that asks for root.
extract() {
    awk -v file="$1" -v clone="$scratch/clone" '
        function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
        BEGIN { print "set -e -o pipefail" }
        inblock && trim($0) == "```" { inblock = 0; next }
        inblock {
            line = $0
            if (substr(line, 1, indent) ~ /^ *$/) line = substr(line, indent + 1)
            if (run) {
                if (line ~ /(^|[;&|( ])(sudo|apt|apt-get|dpkg -i)( |$)/) {
                    printf "%s:%d: a runnable block asks for root: %s\n", file, NR, line > "/dev/stderr"; bad = 1
                }
                print line
            }
            next
        }
        match($0, /^ *```sh *$/) {
            indent = index($0, "`") - 1
            if (pending == "") { printf "%s:%d: a sh block without a marker\n", file, NR > "/dev/stderr"; bad = 1 }
            run = (pending == "run"); inblock = 1; pending = ""
            if (run) { n++; printf "echo \"== %s:%d\"\ncd \"%s\"\n", file, NR, clone }
            next
        }
        trim($0) == "<!-- runnable -->" { pending = "run"; next }
        trim($0) ~ /^<!-- not run: .+ -->$/ { pending = "shown"; next }
        { pending = "" }
        END { printf "echo \"== %s: %d blocks ran\"\n", file, n; exit bad }' "$src/$1"
}

# The tree as it is, without its builds.
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$src" && git ls-files -co --exclude-standard | while IFS= read -r f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf -) | tar -C "$scratch/clone" -xf -
else
    (cd "$src" && tar --exclude=./build -cf - .) | tar -C "$scratch/clone" -xf -
fi

run_as=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$scratch/clone" "$scratch/home"
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
for doc in "${docs[@]}"; do
    [ -f "$src/$doc" ] || continue
    name=$(echo "$doc" | tr / _)
    script=$work/scripts/$name.sh
    extract "$doc" >"$script" || { fail "$doc: blocks not all marked or runnable without root"; continue; }
    blocks=$(grep -c '^echo "== .*:[0-9]*"$' "$script")
    [ "$blocks" -gt 0 ] || continue
    log=$work/$name.log
    if (cd "$scratch/clone" && env -i HOME="$scratch/home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
        "${run_as[@]}" bash "$script") >"$log" 2>&1; then
        echo "ok: $doc: $blocks runnable blocks"
    else
        fail "$doc: the block at $(grep '^== ' "$log" | tail -n 1 | cut -c4-) ($log):"
        tail -n 30 "$log" | sed 's/^/    /'
    fi
done
# Kept for a look when a block failed.
if [ "$failed" -eq 0 ]; then rm -rf "$scratch"; else echo "the copy and its home: $scratch"; fi
exit $failed
