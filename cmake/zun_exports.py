#!/usr/bin/env python3
"""A library's exported interface, made from its public headers.

Every exported declaration in the headers opens with one export marker,
MARKER(NODE), NODE being the version node that first had it; MARKER()
exports the name unversioned (every marker of such a library is empty).  A marker may
open a C declaration (inside extern "C"), a C++ function or variable, a
member of a class (that member is exported) or a class itself: all its
members, its vtable and type information are exported, or, when members of
it carry markers too, only those members and its type information (which
callers built with run-time type checks refer to).

  zun_exports.py map   --marker M HEADER...                the version script
  zun_exports.py keep  --marker M --nm NM OBJECT HEADER... the archive's keep-list
  zun_exports.py check --marker M --nm NM (--shared LIB | --archive ARCHIVE
                       --member NAME) HEADER...
  zun_exports.py arrays --marker M HEADER                   the array adapters

check fails (exit 1), naming each fault, when a declaration at namespace
scope has no marker or more than one, when the library defines a global
name that no marker gives, when a marked name is not defined, or (shared
library) when a name carries another version than its marker's.
"""
import argparse
import os
import re
import subprocess
import sys

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"
ACCESS = re.compile(r"^\s*(public|private|protected)\s*:")
CLASS_HEAD = re.compile(r"^(?:template\s*<.*>\s*)?(class|struct|union)\b")


class Entry:
    def __init__(self, kind, name, node, path, line, params=None, result=None, virtual=False,
                 function=True):
        self.kind = kind
        self.function = function  # else a variable          # "c", "cxx" (function or variable) or "class"
        self.name = name          # C++ names qualified, as the demangler spells them
        self.node = node
        self.path = path
        self.line = line
        self.params = params      # C functions: the parameter list's text
        self.result = result      # C functions: the result type's text
        self.virtual = virtual    # classes: has a vtable
        self.partial = False      # classes: only marked members and the type

    def matches(self, key):
        if self.kind == "class":
            if key in ("typeinfo for " + self.name, "typeinfo name for " + self.name):
                return True
            if self.partial:
                return False
            return key.startswith(self.name + "::") or key == "vtable for " + self.name
        return key == self.name


def quoted_end(text, i):
    """Index just past the string or character literal opening at i."""
    j = i + 1
    while j < len(text) and text[j] != text[i]:
        j += 2 if text[j] == "\\" else 1
    return min(j + 1, len(text))


def strip_source(text):
    """Comments and preprocessor lines become blanks; lines keep their numbers."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        line_start = False
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c in "\"'":
            j = quoted_end(text, i)
            out.append(text[i:j])
            i = j
            continue
        if c == "\n":
            line_start = True
        out.append(c)
        i += 1
    return "".join(out)


class Parser:
    def __init__(self, marker):
        self.marker = marker
        self.marker_re = re.compile(re.escape(marker) + r"\s*\(\s*([A-Za-z0-9_.]*)\s*\)")
        self.entries = []
        self.faults = []

    def parse(self, path):
        with open(path, encoding="utf-8") as f:
            text = strip_source(f.read())
        shown = os.path.basename(os.path.dirname(path)) + "/" + os.path.basename(path)
        # scope: (kind, name, virtual flag holder); kinds: top, extern_c, namespace, class
        scopes = [["top", "", False]]
        stmt, stmt_line = [], None
        pending = []  # statements interrupted by a class body: [text, line]
        i, n, line = 0, len(text), 1
        while i < n:
            c = text[i]
            if c == "\n":
                line += 1
            if c in "\"'":
                j = quoted_end(text, i)
                stmt.append(text[i:j])
                i = j
                continue
            if c == ";" or c == "{" or c == "}":
                body = "".join(stmt).strip()
                access = ACCESS.match(body)
                if access:
                    body = body[access.end():].strip()
                if c == ";":
                    self.statement(shown, stmt_line or line, body, scopes, pending)
                    stmt, stmt_line = [], None
                elif c == "{":
                    opened = self.open_scope(shown, stmt_line or line, body, scopes)
                    if opened == "body":
                        depth, i = 1, i + 1
                        while i < n and depth:
                            if text[i] == "\n":
                                line += 1
                            depth += {"{": 1, "}": -1}.get(text[i], 0)
                            i += 1
                        if "(" in self.marker_re.sub("", body):
                            stmt, stmt_line = [], None  # a definition: nothing exported
                        else:
                            stmt.append(" {} ")
                        continue
                    if opened == "class":
                        pending.append([body, stmt_line or line])
                    stmt, stmt_line = [], None
                else:
                    kind = scopes[-1][0]
                    if len(scopes) > 1:
                        scopes.pop()
                    if kind == "class" and pending:
                        text_before, before_line = pending.pop()
                        stmt, stmt_line = [text_before, " {} "], before_line
                    else:
                        stmt, stmt_line = [], None
                i += 1
                continue
            if not c.isspace() and stmt_line is None:
                stmt_line = line
            stmt.append(c)
            i += 1

    def qualify(self, scopes, name):
        parts = [s[1] for s in scopes if s[0] in ("namespace", "class") and s[1]]
        return "::".join(parts + [name])

    def open_scope(self, path, line, body, scopes):
        flat = " ".join(body.split())
        if re.fullmatch(r'extern\s*"C(\+\+)?"', flat):
            scopes.append(["extern_c" if flat.endswith('"C"') else "namespace", "", False])
            return "scope"
        m = re.fullmatch(r"(?:inline\s+)?namespace\s*(" + IDENT + ")?", flat)
        if m:
            scopes.append(["namespace", m.group(1) or "", False])
            return "scope"
        head = self.marker_re.sub("", flat)
        m = CLASS_HEAD.match(re.sub(r"^typedef\s+", "", head))
        if m and "(" not in head.split(":")[0]:
            names = re.findall(IDENT, head.split(":")[0])
            names = [x for x in names if x not in ("class", "struct", "union", "typedef", "final")]
            name = names[-1] if names else ""
            markers = self.marker_re.findall(flat)
            if len(markers) > 1:
                self.faults.append(f"{path}:{line}: {name} carries more than one {self.marker}")
            entry = None
            if markers:
                entry = Entry("class", self.qualify(scopes, name), markers[0], path, line)
                self.entries.append(entry)
            scopes.append(["class", name, entry])
            return "class"
        if scopes[-1][0] == "class" and re.search(r"\bvirtual\b", flat):
            self.mark_virtual(scopes)
        return "body"

    def mark_virtual(self, scopes):
        entry = scopes[-1][2]
        if isinstance(entry, Entry):
            entry.virtual = True

    def statement(self, path, line, body, scopes, pending):
        if not body:
            return
        flat = " ".join(body.split())
        scope = scopes[-1][0]
        if scope == "class" and re.search(r"\bvirtual\b", flat):
            self.mark_virtual(scopes)
        markers = self.marker_re.findall(flat)
        plain = self.marker_re.sub(" ", flat).strip()
        if re.match(r"(typedef|using|friend|template|static_assert|enum)\b", plain):
            return
        if re.search(r"=\s*(delete|default)\s*$", plain) or "{}" in plain:
            return
        function = "(" in plain
        if function:
            before = plain[:plain.index("(")].rstrip()
            m = re.search(r"(operator\s*\S+|~?" + IDENT + r")$", before)
            name = m.group(1) if m else None
        else:
            if scope != "class" and not re.match(r"extern\b", plain):
                return  # a definition of the header's own (static, constexpr)
            names = re.findall(IDENT, re.sub(r"__asm__\s*\(.*?\)", "", plain).split("=")[0])
            name = names[-1] if names else None
        if name is None:
            return
        if len(markers) > 1:
            self.faults.append(f"{path}:{line}: {name} carries more than one {self.marker}")
        if not markers:
            if scope != "class":
                self.faults.append(f"{path}:{line}: {name} is declared without {self.marker}")
            return
        label = re.search(r'__asm__\s*\(\s*"([^"]+)"\s*\)', plain)
        if label:
            # The linker's name is the label: a plain symbol.
            self.entries.append(Entry("c", label.group(1), markers[0], path, line))
            return
        if scope == "extern_c":
            params = result = None
            if function:
                result = plain[:plain.index("(")].rstrip()
                result = result[:len(result) - len(name)].strip()
                params = plain[plain.index("(") + 1:plain.rindex(")")]
            self.entries.append(Entry("c", name, markers[0], path, line, params, result))
        else:
            if scope == "class" and isinstance(scopes[-1][2], Entry):
                scopes[-1][2].partial = True
            self.entries.append(Entry("cxx", self.qualify(scopes, name), markers[0], path, line,
                                      function=function))


def parse_headers(marker, headers):
    parser = Parser(marker)
    for header in headers:
        parser.parse(header)
    return parser


def node_order(node):
    return [int(x) if x.isdigit() else x for x in re.split(r"[_.]", node)]


def version_script(parser, headers):
    nodes = sorted({e.node for e in parser.entries}, key=node_order)
    shown = " ".join(os.path.basename(h) for h in headers)
    lines = [f"/* Made by zun_exports.py from the {parser.marker} markers of {shown}. */"]
    if "" in nodes and len(nodes) > 1:
        raise SystemExit(f"zun_exports.py: {parser.marker}() beside versioned markers")
    previous = None
    for node in nodes:
        entries = [e for e in parser.entries if e.node == node]
        lines.append(f"{node} {{" if node else "{")
        lines.append("  global:")
        for e in entries:
            if e.kind == "c":
                lines.append(f"    {e.name};")
        cxx = [e for e in entries if e.kind != "c"]
        if cxx:
            lines.append('    extern "C++" {')
            for e in cxx:
                if e.kind == "class":
                    if not e.partial:
                        lines.append(f"      {e.name}::*;")
                    if e.virtual:
                        kinds = ("typeinfo for", "typeinfo name for")
                        if not e.partial:
                            kinds = ("vtable for",) + kinds
                        for what in kinds:
                            lines.append(f'      "{what} {e.name}";')
                else:
                    # Functions by their name and any parameters.
                    lines.append(f"      {e.name}*;" if e.function else f"      {e.name};")
            lines.append("    };")
        if previous is None:
            lines.append("  local:")
            lines.append("    *;")
            lines.append("};")
        else:
            lines.append(f"}} {previous};")
        previous = node
    return "\n".join(lines) + "\n"


def symbol_key(name):
    """A demangled name without its parameters: what a marker names."""
    name = name.strip()
    for what in ("vtable for ", "typeinfo for ", "typeinfo name for "):
        if name.startswith(what):
            return name
    depth = 0
    for i, c in enumerate(name):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0 and not name[:i].endswith("operator"):
            return name[:i]
    return name


def nm_symbols(nm, args, path, demangle):
    cmd = [nm] + args + (["-C"] if demangle else []) + [path]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    member, symbols = None, []
    for raw in out.splitlines():
        if raw.endswith(":") and " " not in raw.strip():
            member = raw[:-1]
            continue
        parts = raw.split(None, 2)
        if len(parts) == 3:
            symbols.append((member, parts[1], parts[2]))
    return symbols


def find_entry(entries, key):
    for e in entries:
        if e.matches(key):
            return e
    return None


def keep_list(parser, nm, obj):
    args = ["-g", "--defined-only", "--no-sort"]
    raw = nm_symbols(nm, args, obj, False)
    shown = nm_symbols(nm, args, obj, True)
    keep = [r[2] for r, s in zip(raw, shown) if find_entry(parser.entries, symbol_key(s[2]))]
    return "\n".join(sorted(set(keep))) + "\n"


def check(parser, nm, shared, archive, member):
    faults = list(parser.faults)
    if shared:
        symbols = [(s[2], s[1]) for s in nm_symbols(nm, ["-D", "--defined-only"], shared, True)
                   if s[1] != "A"]
        target = os.path.basename(shared)
    else:
        symbols = [(s[2], s[1]) for s in nm_symbols(nm, ["-g", "--defined-only"], archive, True)
                   if s[0] == member]
        target = f"{os.path.basename(archive)}({member})"
    found = set()
    for name, _ in symbols:
        version = None
        if shared:
            m = re.match(r"(.*?)@@?([^@]+)$", name)
            name, version = (m.group(1), m.group(2)) if m else (name, None)
        entry = find_entry(parser.entries, symbol_key(name))
        if entry is None:
            faults.append(f"{target} exports {name}, which no {parser.marker} gives")
            continue
        found.add(id(entry))
        if shared and version != (entry.node or None):
            faults.append(f"{target} exports {name} with version {version or '(none)'}, "
                          f"its marker says {entry.node} ({entry.path}:{entry.line})")
    for e in parser.entries:
        if id(e) not in found:
            faults.append(f"{e.path}:{e.line}: {e.name} is marked, but {target} does not export it")
    if faults:
        print(f"FAILED: the exports of {target} and the {parser.marker} markers differ:")
        for fault in faults:
            print("  " + fault)
        return 1
    print(f"ok: {target} exports {len(symbols)} names, each given by one of "
          f"{len(parser.entries)} {parser.marker} markers")
    return 0


def split_params(params):
    out, depth, cur = [], 0, []
    for c in params:
        if c == "," and depth == 0:
            out.append("".join(cur).strip())
            cur = []
            continue
        depth += {"(": 1, "[": 1, ")": -1, "]": -1}.get(c, 0)
        cur.append(c)
    if "".join(cur).strip():
        out.append("".join(cur).strip())
    return out


def param_name(param):
    return re.findall(IDENT, param)[-1]


ARRAY = re.compile(r"^char\s*\*\s*const\s*\*\s*")


def wrapped(head, items, tail, indent, width=100, continuation=""):
    """head + items joined with ", " + tail, broken before an item that would
    pass width; continuation lines start with indent (and, in macros, end
    with continuation)."""
    lines, line = [], head
    for k, item in enumerate(items):
        piece = item + (", " if k + 1 < len(items) else tail)
        if len(line) + len(piece.rstrip()) + len(continuation) > width and line.strip():
            lines.append(line.rstrip() + continuation)
            line = indent
        line += piece
    lines.append(line)
    return lines
MAX_ARGS = 64


def array_adapters(parser, header):
    functions = []
    for e in parser.entries:
        if e.kind != "c" or e.params is None:
            continue
        params = split_params(e.params)
        if any(ARRAY.match(p) for p in params):
            functions.append((e, params))
    guard = "ZUN_CP_ARRAYS_H"
    out = [
        f"/* Adapters of the functions in {os.path.basename(header)} that take arrays of",
        " * texts, so that arrays of const char * may be passed too.  Made from",
        " * those declarations by cmake/zun_exports.py; a test holds it current.",
        " */",
        f"#ifndef {guard}",
        f"#define {guard}",
        "",
        "#ifdef __cplusplus",
        "",
        "/* Overloads for const arrays.  Templates, so that a call with nullptr",
        " * still picks the plain function. */",
    ]
    for e, params in functions:
        const_params = [ARRAY.sub("const char *const *", p) for p in params]
        args = [f"const_cast<char *const *>({param_name(p)})" if ARRAY.match(p) else param_name(p)
                for p in params]
        out.append("template <typename = void>")
        head = f"inline {e.result} {e.name}("
        out += wrapped(head, const_params, ") {", " " * len(head))
        head = f"    return {e.name}("
        out += wrapped(head, args, ");", " " * len(head))
        out.append("}")
    out += [
        "",
        "#else",
        "",
        "/* C has no implicit conversion from const char ** to char *const *.  A call",
        " * with as many arguments as the function has parameters converts its text",
        " * arrays: from C11 on only text arrays (or a null pointer) get through, in",
        " * C99 they are converted as given.  A call with more (commas inside an",
        " * argument, as in a compound literal) goes to the function as written.",
        f" * At most {MAX_ARGS} macro arguments. */",
        "#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L",
        "#define CP_TEXTS_(texts)                                                   \\",
        "    _Generic((texts), const char **: (char *const *)(texts),              \\",
        "             const char *const *: (char *const *)(texts), default: (texts))",
        "#else",
        "#define CP_TEXTS_(texts) ((char *const *)(texts))",
        "#endif",
        "#define CP_CAT_(a, b) CP_CAT2_(a, b)",
        "#define CP_CAT2_(a, b) a##b",
        "#define CP_SECOND_(...) CP_SECOND2_(__VA_ARGS__)",
        "#define CP_SECOND2_(a, b, ...) b",
    ]
    numbers = [str(k) for k in range(MAX_ARGS, 0, -1)] + ["~"]
    names = [f"a{k}" for k in range(1, MAX_ARGS + 1)] + ["n", "..."]
    out += wrapped("#define CP_ARGC_(...) CP_ARGC2_(__VA_ARGS__, ", numbers, ")", "    ",
                   continuation=" \\")
    out += wrapped("#define CP_ARGC2_(", names, ") n", "    ", continuation=" \\")
    out.append("/* The converting call when the count fits, else the plain one. */")
    out.append("#define CP_FIT_(arity, ...) \\")
    out.append("    CP_SECOND_(CP_CAT_(CP_FIT_##arity##_, CP_ARGC_(__VA_ARGS__)), CP_PLAIN_, ~)")
    for arity in sorted({len(p) for _, p in functions}):
        out.append(f"#define CP_FIT_{arity}_{arity} ~, CP_CONVERT_")
    out.append("#define CP_PLAIN_(function, convert, ...) (function)(__VA_ARGS__)")
    out.append("#define CP_CONVERT_(function, convert, ...) convert(__VA_ARGS__)")
    for e, params in functions:
        names = [param_name(p) for p in params]
        args = [f"CP_TEXTS_({n})" if ARRAY.match(p) else f"({n})" for p, n in zip(params, names)]
        conv = f"CP_CONVERT_{e.name}_"
        out.append(f"#define {e.name}(...) \\")
        out += wrapped(f"    CP_FIT_({len(params)}, __VA_ARGS__)(", [e.name, conv, "__VA_ARGS__"],
                       ")", "        ", continuation=" \\")
        out += wrapped(f"#define {conv}(", names, ") \\", "    ", continuation=" \\")
        out += wrapped(f"    ({e.name})(", args, ")", "        ", continuation=" \\")
    out += ["", "#endif", "", "#endif"]
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("mode", choices=["map", "keep", "check", "arrays"])
    ap.add_argument("--marker", required=True)
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--shared")
    ap.add_argument("--archive")
    ap.add_argument("--member")
    ap.add_argument("--output")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    files = a.files
    obj = None
    if a.mode == "keep":
        obj, files = files[0], files[1:]
    parser = parse_headers(a.marker, files)
    if a.mode == "check":
        return check(parser, a.nm, a.shared, a.archive, a.member)
    if a.mode == "map":
        text = version_script(parser, files)
    elif a.mode == "keep":
        text = keep_list(parser, a.nm, obj)
    else:
        text = array_adapters(parser, files[0])
    if a.output:
        # Rewritten only when it changes, so that nothing depending on it
        # is rebuilt for nothing.
        old = None
        if os.path.exists(a.output):
            with open(a.output, encoding="utf-8") as f:
                old = f.read()
        if old != text:
            with open(a.output, "w", encoding="utf-8") as f:
                f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
