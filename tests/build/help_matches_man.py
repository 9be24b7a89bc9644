#!/usr/bin/env python3
"""help_matches_man.py PAGE -- COMMAND...: a program's --help and its man page
say the same.  COMMAND must exit 0 and print its help.  Every entry of the
help ("  NAMES  description", continued on deeper-indented lines) must have
its names and its description in the page as mandoc renders it; every
option (.It Fl, under OPTIONS) and variable (.It Ev, under ENVIRONMENT) of
the page must be an entry of the help."""
import re
import subprocess
import sys


def flat(text):
    return " ".join(text.split())


def help_entries(text):
    entries = []
    for line in text.splitlines():
        entry = re.match(r"^  (\S.*?)(?: {2,}(\S.*))?$", line)
        more = re.match(r"^ {3,}(\S.*)$", line)
        if more and entries and entries[-1]:
            entries[-1][1] += " " + more.group(1)
        elif entry and entry.group(2):
            entries.append([entry.group(1), entry.group(2)])
        else:
            entries.append(None)  # ends an entry's continuation
    return [e for e in entries if e]


def names_of(column):
    return set(re.findall(r"--?[A-Za-z][\w-]*|\b[A-Z][A-Z0-9_]{2,}\b", column)) - {"NAME", "TEXT", "DIR", "WORD"}


def page_names(source):
    names, section = set(), None
    for line in source.splitlines():
        if line.startswith(".Sh "):
            section = line[4:]
        elif line.startswith(".It ") and section in ("OPTIONS", "ENVIRONMENT"):
            words = line.split()[1:]
            for i, word in enumerate(words[:-1]):
                if word == "Fl" and section == "OPTIONS":
                    names.add("-" + words[i + 1].replace("\\-", "-"))
                if word == "Ev" and section == "ENVIRONMENT":
                    names.add(words[i + 1])
    return names


def main():
    page, command = sys.argv[1], sys.argv[sys.argv.index("--") + 1:]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    problems = []
    if run.returncode != 0:
        problems.append("exit status %d (stderr: %s)" % (run.returncode, run.stderr.strip()[:200]))
    rendered = subprocess.run(["mandoc", "-Tascii", "-O", "width=1000", page], check=True,
                              stdout=subprocess.PIPE, text=True).stdout
    rendered = flat(re.sub(r".\x08", "", rendered))
    entries = help_entries(run.stdout)
    if not entries:
        problems.append("the help has no entries")
    help_names = set()
    for column, description in entries:
        names = names_of(column)
        help_names |= names
        for name in sorted(names):
            if name not in rendered:
                problems.append("%s: not in the page" % name)
        if flat(description) not in rendered:
            problems.append("%s: the page does not say %r" % (column, flat(description)))
    with open(page) as f:
        for name in sorted(page_names(f.read()) - help_names):
            problems.append("%s: in the page, not in the help" % name)
    for p in problems:
        print("FAILED: " + p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
