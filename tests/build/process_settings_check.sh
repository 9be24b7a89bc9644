#!/bin/sh
# process_settings_check.sh LIBRARY: the library calls none of the functions
# that change its host process's settings (malloc policy, locale, signal
# dispositions, file mode mask, resource limits).  Lists each one it does.
set -eu
found=$(nm -D --undefined-only "$1" | awk '{sub(/@.*/, "", $2); print $2}' |
    grep -xE 'mallopt|setlocale|signal|sigaction|sigprocmask|umask|setrlimit|mlockall' || true)
if [ -n "$found" ]; then
    echo "FAILED: $(basename "$1") calls $(echo $found)"
    exit 1
fi
echo "ok: $(basename "$1") changes no process-wide setting of its host"
