#!/bin/sh
# check_quiet_trace.sh TARGET INPUT_FILE EXPECTED_TRACE
# Runs the fuzz target once on INPUT_FILE: nothing may be traced, unless
# FUZZ_TRACE asks for it, and then EXPECTED_TRACE is.
target=$1 input=$2 expected=$3
out=$(env -u AGENT_TRACE -u FUZZ_TRACE "$target" "$input" 2>&1) || { echo "$out"; exit 1; }
if printf '%s\n' "$out" | grep -q "pw_client::\|ClientSocket::\|cp_"; then
    echo "traced without being asked:"
    printf '%s\n' "$out"
    exit 1
fi
out=$(env -u AGENT_TRACE FUZZ_TRACE=error "$target" "$input" 2>&1) || { echo "$out"; exit 1; }
if ! printf '%s\n' "$out" | grep -qF "$expected"; then
    echo "FUZZ_TRACE=error did not trace \"$expected\":"
    printf '%s\n' "$out"
    exit 1
fi
