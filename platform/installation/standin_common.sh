# Shared by the stand-in collection commands (sourced, not run): the cache
# directory, the test controls documented at the top of unix_wrap, and the
# writing of cache files.

gm_cache_dir() {
    local dir=${GM_CACHE_DIR:-/var/adm/keldo/cache/global_monitor/}
    [[ $dir == */ ]] || dir="$dir/"
    printf '%s' "$dir"
}

# The stand-in replicas, numbered from 1: four sites in turn, four replicas
# to a family.  Each name and UUID has this one form everywhere.  Each
# helper sets the variable named first (printf -v): rows are formed without
# a subshell per value, which made large caches slow.
gm_sites=(london boston tokyo pune)
gm_site() { printf -v "$1" '%s' "${gm_sites[$((($2 - 1) % 4))]}"; }
gm_replica_name() { printf -v "$1" 'rep_%s_%02d' "${gm_sites[$((($2 - 1) % 4))]}" "$2"; }
gm_replica_uuid() { printf -v "$1" '%08x-6c7d-4e8f-9a0b-1c2d3e4f5a6b' $((0x7b000000 + $2)); }
gm_family_of() { printf -v "$1" '%d' $((($2 + 3) / 4)); }
gm_family_uuid() { printf -v "$1" '%08x-1c2d-4e5f-8a9b-0c1d2e3f4a5b' $((0x5a000000 + $2)); }

# gm_replica_number TEXT: the replica that a name (rep_SITE_NN) or a
# replica UUID names, on standard output; fails for anything else.
gm_replica_number() {
    local t=$1 n name uuid
    if [[ $t =~ ^rep_[a-z]+_([0-9]+)$ ]]; then
        n=$((10#${BASH_REMATCH[1]}))
    elif [[ $t =~ ^7b([0-9a-f]{6})-?6c7d-?4e8f-?9a0b-?1c2d3e4f5a6b$ ]]; then
        n=$((16#${BASH_REMATCH[1]}))
    else
        return 1
    fi
    ((n > 0)) || return 1
    gm_replica_name name "$n"
    gm_replica_uuid uuid "$n"
    [[ $t == "$name" || $t == "$uuid" || $t == "${uuid//-/}" ]] && printf '%d' "$n"
}

# gm_family_number FAMUUID: the family a stand-in family UUID names
# (with or without its dashes); fails for anything else.
gm_family_number() {
    [[ $1 =~ ^5a([0-9a-f]{6})-?1c2d-?4e5f-?8a9b-?0c1d2e3f4a5b$ ]] || return 1
    local f=$((16#${BASH_REMATCH[1]}))
    ((f > 0)) && printf '%d' "$f"
}

# True when the controls apply to command word $1.
gm_controlled() {
    [[ -z ${GM_STANDIN_ONLY-} || $GM_STANDIN_ONLY == "$1" ]]
}

# gm_log WRAPPER ARGS...: one line per command in $GM_STANDIN_LOG.
gm_log() {
    [[ -n ${GM_STANDIN_LOG-} ]] || return 0
    local line=$1 a
    shift
    for a in "$@"; do line+=" [$a]"; done
    [[ -n ${GM_STANDIN_PROBE-} ]] && line+=" $(gm_probe)"
    printf '%s\n' "$line" >>"$GM_STANDIN_LOG"
}

# What the provider (our parent: the wrapper replaced itself with us) holds:
# its open descriptors and resident memory, and the sockets we inherited.
gm_probe() {
    local f a b n=0 rss=? sockets=0
    for f in /proc/$PPID/fd/*; do ((n++)); done
    while read -r a b _; do [[ $a == VmRSS: ]] && rss=$b; done </proc/$PPID/status
    for f in /proc/$$/fd/*; do [[ -S $f ]] && ((sockets++)); done
    printf 'provider_fds=%d provider_rss_kb=%s inherited_sockets=%d' "$n" "$rss" "$sockets"
}

# gm_emit KIND ROWFUNC ROWS: the content of a cache file of KIND on standard
# output; fails at the first write that fails.
gm_emit() {
    local kind=$1 rowfunc=$2 rows=$3 i
    case "$kind" in
        rows|huge)
            for ((i = 1; i <= rows; i++)); do "$rowfunc" "$i" && printf '\n' || return 1; done ;;
        empty) ;;
        long)
            "$rowfunc" 1 && printf '\n' &&
            printf '%05000d;long;line\n' 0 &&
            "$rowfunc" 2 && printf '\n' ;;
        malformed)
            "$rowfunc" 1 && printf '\n' &&
            printf 'no separator at all\n' &&
            printf '\n' &&
            printf 'first;last\n' &&
            "$rowfunc" 2 && printf ';extra;fields\n' &&
            "$rowfunc" 3 && printf '\r\n' ;;
        file) cat -- "${GM_STANDIN_CACHE_FILE:?GM_STANDIN_CACHE_FILE not set}" ;;
    esac
}

# gm_write_cache WORD FILE ROWFUNC: writes FILE as the controls say; ROWFUNC
# N prints the Nth good row (without its line end).  A failed write ends
# the command with status 74, after removing what it wrote, as a real
# collection command must not report success with a cut-short cache.
gm_write_cache() {
    local word=$1 file=$2 rowfunc=$3 kind=rows rows=${GM_ROWS_DEFAULT:-3}
    if gm_controlled "$word"; then
        kind=${GM_STANDIN_CACHE:-rows}
        [[ $kind == huge ]] && rows=20000
        rows=${GM_STANDIN_ROWS:-$rows}
    fi
    case "$kind" in
        none) ;;
        remove) rm -f -- "$file" ;;
        rows|huge|empty|long|malformed|file)
            if ! gm_emit "$kind" "$rowfunc" "$rows" >"$file"; then
                rm -f -- "$file"
                echo "$word: cannot write the cache file $file" >&2
                exit 74
            fi ;;
        *) echo "stand-in: unknown GM_STANDIN_CACHE '$kind'" >&2; exit 2 ;;
    esac
}

# gm_finish WORD: exits or kills itself as the controls say.
gm_finish() {
    if gm_controlled "$1"; then
        if [[ -n ${GM_STANDIN_SIGNAL-} ]]; then
            kill -s "$GM_STANDIN_SIGNAL" $$
            sleep 5  # a signal that does not end us should not pass for success
            exit 99
        fi
        exit "${GM_STANDIN_EXIT:-0}"
    fi
    exit 0
}
