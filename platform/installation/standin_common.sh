# Shared by the stand-in collection commands (sourced, not run): the cache
# directory, the test controls documented at the top of unix_wrap, and the
# writing of cache files.

gm_cache_dir() {
    local dir=${GM_CACHE_DIR:-/var/adm/keldo/cache/global_monitor/}
    [[ $dir == */ ]] || dir="$dir/"
    printf '%s' "$dir"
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

# gm_write_cache WORD FILE ROWFUNC: writes FILE as the controls say; ROWFUNC
# N prints the Nth good row (without its line end).
gm_write_cache() {
    local word=$1 file=$2 rowfunc=$3 kind=rows rows=3 i
    if gm_controlled "$word"; then
        kind=${GM_STANDIN_CACHE:-rows}
        [[ $kind == huge ]] && rows=20000
        rows=${GM_STANDIN_ROWS:-$rows}
    fi
    case "$kind" in
        rows|huge)
            for ((i = 1; i <= rows; i++)); do "$rowfunc" "$i"; printf '\n'; done >"$file" ;;
        none) ;;
        remove) rm -f -- "$file" ;;
        empty) : >"$file" ;;
        long)
            {
                "$rowfunc" 1; printf '\n'
                printf '%05000d;long;line\n' 0
                "$rowfunc" 2; printf '\n'
            } >"$file" ;;
        malformed)
            {
                "$rowfunc" 1; printf '\n'
                printf 'no separator at all\n'
                printf '\n'
                printf 'first;last\n'
                "$rowfunc" 2; printf ';extra;fields\n'
                "$rowfunc" 3; printf '\r\n'
            } >"$file" ;;
        file) cat -- "${GM_STANDIN_CACHE_FILE:?GM_STANDIN_CACHE_FILE not set}" >"$file" ;;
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
