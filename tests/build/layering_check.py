#!/usr/bin/env python3
"""Checks every #include "..." of the system against the dependency rules.

  layering_check.py ROOT

Each room may include its own headers and what the table below allows
(who may use whom, from the design notes); tests, benchmarks and fuzz
targets may use anything and are not read.  Every breach is printed as
FILE:LINE, and the exit status is 1 when there is one.
"""
import os
import re
import sys

# room: the include paths (folders end in "/") it may use.
RULES = {
    "util": ["util/", "zun/hashmap.h", "zun/cp_export.h"],
    "platform/framework": ["platform/framework/", "util/framework.h"],
    "provider_client": ["provider_client/", "util/", "zun/"],
    "config": ["config/", "util/", "zun/"],
    "include/zun": ["zun/"],
    "provider": ["provider/", "util/", "zun/"],
    # The framework services interface: services, trace prologue,
    # allocation seam, build identification.
    "plugin": ["plugin/", "util/framework.h", "util/trace.h", "util/mem.h", "util/build_id.h"],
    # Tools are clients like any provider author's or platform's program:
    # the simulator speaks the protocol with its own code, the host knows
    # the plug-in's host interface; both show their build identification.
    "tools/agent_sim": ["tools/agent_sim/", "util/build_id.h"],
    "tools/cli_host": ["tools/cli_host/", "plugin/host_interface.h", "util/build_id.h"],
    "examples": ["zun/"],
}
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room_of(path):
    best = None
    for room in RULES:
        if (path == room or path.startswith(room + "/")) and (best is None or len(room) > len(best)):
            best = room
    return best


def allowed(room, included):
    if "/" not in included:
        return True  # beside the including file, in its own room
    return any(included == rule or (rule.endswith("/") and included.startswith(rule))
               for rule in RULES[room])


def main(root):
    breaches = 0
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            room = room_of(path)
            if room is None:
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if match and not allowed(room, match.group(1)):
                        print(f'{path}:{number}: {room}/ may not include "{match.group(1)}"')
                        breaches += 1
    if breaches:
        print(f"{breaches} include(s) break the dependency rules")
        return 1
    print("every include keeps to the dependency rules")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
