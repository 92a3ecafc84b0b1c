#!/usr/bin/env python3
"""Checks the module graph below src/.

Every folder with a CMakeLists.txt that calls zom_module(<name> DEPS ...) is a
module; its sources are the files in that folder and its tests/ folder (not in
nested modules). The check fails when
  - a source includes a header of another module that its DEPS (or, for
    tests, its DEPS plus TEST_DEPS) do not name directly: a module names
    every module it uses, not only the ones it reaches through another;
  - the DEPS edges between modules form a cycle;
  - a module's folder lies inside the folder of a module that depends on
    it: a child folder is never lower in the layers than its parent;
  - a source includes a forwarding header (one whose only content is
    includes): it includes the real header instead;
  - a source declares a weak symbol.
It prints the layers of the graphics library (the modules below
src/tvr/tvrtoolkit), lowest first.
Usage: tools/modgraph.py [ROOT]   (ROOT defaults to the repository)
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), ".."))
SRC = os.path.join(ROOT, "src")

MODULE_RE = re.compile(r"zom_module\s*\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)
ALIAS_RE = re.compile(r"add_library\s*\(\s*([A-Za-z0-9_:]+)\s+ALIAS\s+([A-Za-z0-9_]+)\s*\)")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
ANY_INCLUDE_RE = re.compile(r'^\s*#\s*include\s*[<"][^">]+[">]\s*$')
GRAPHICS = "tvr/tvrtoolkit"
WEAK_RE = re.compile(r"__attribute__\s*\(\(\s*(__)?weak(__)?\b|#\s*pragma\s+weak\b")
SOURCE_EXT = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")


def strip_cmake_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def parse_modules():
    modules = {}  # name -> dict(dir, deps, test_deps)
    aliases = {}  # add_library(<alias> ALIAS <module>)
    for dirpath, dirnames, filenames in os.walk(SRC):
        dirnames.sort()
        if "CMakeLists.txt" not in filenames or os.path.basename(dirpath) == "tests":
            continue
        with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
            text = strip_cmake_comments(f.read())
        m = MODULE_RE.search(text)
        if not m:
            continue
        words = m.group(2).split()
        deps, test_deps, cur = [], [], None
        for w in words:
            if w in ("DEPS", "TEST_DEPS"):
                cur = deps if w == "DEPS" else test_deps
            elif w.isupper():
                cur = None  # another keyword (TEST_MAIN ...)
            elif cur is not None:
                cur.append(w)
        for alias in ALIAS_RE.findall(text):
            aliases[alias[0]] = alias[1]
        modules[m.group(1)] = {
            "dir": os.path.relpath(dirpath, SRC).replace(os.sep, "/"),
            "deps": deps,
            "test_deps": test_deps,
        }
    for mod in modules.values():
        mod["deps"] = [aliases.get(d, d) for d in mod["deps"]]
        mod["test_deps"] = [aliases.get(d, d) for d in mod["test_deps"]]
    return modules


def is_forwarding(inc):
    """A header whose only content (comments and #pragma once aside) is
    #include lines."""
    if not inc.endswith((".h", ".hpp")):
        return False
    try:
        with open(os.path.join(SRC, inc), encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return False
    body = re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)
    lines = [l.strip() for l in body.splitlines() if l.strip()]
    lines = [l for l in lines if l != "#pragma once"]
    return bool(lines) and all(ANY_INCLUDE_RE.match(l) for l in lines)


def owner_of(path, dirs):
    """The module owning a path below src/ (longest module folder prefix)."""
    best = None
    for d, name in dirs.items():
        if path == d or path.startswith(d + "/"):
            if best is None or len(d) > len(best[0]):
                best = (d, name)
    return best[1] if best else None


def module_files(mod, dirs):
    base = os.path.join(SRC, mod["dir"])
    for sub, is_test in (("", False), ("tests", True)):
        folder = os.path.join(base, sub)
        if not os.path.isdir(folder):
            continue
        for dirpath, dirnames, filenames in os.walk(folder):
            rel = os.path.relpath(dirpath, SRC).replace(os.sep, "/")
            if not is_test and rel != mod["dir"]:
                dirnames[:] = []
                continue
            if owner_of(rel, dirs) != owner_of(mod["dir"], dirs):
                dirnames[:] = []
                continue
            for fn in sorted(filenames):
                if fn.endswith(SOURCE_EXT):
                    yield os.path.join(dirpath, fn), is_test


def find_cycle(modules):
    WHITE, GREY, BLACK = 0, 1, 2
    colour = {n: WHITE for n in modules}
    path = []

    def visit(n):
        colour[n] = GREY
        path.append(n)
        for d in modules[n]["deps"]:
            if d not in modules:
                continue
            if colour[d] == GREY:
                return path[path.index(d):] + [d]
            if colour[d] == WHITE:
                c = visit(d)
                if c:
                    return c
        path.pop()
        colour[n] = BLACK
        return None

    for n in sorted(modules):
        if colour[n] == WHITE:
            c = visit(n)
            if c:
                return c
    return None


def reachable(modules, start):
    """Every module start depends on, directly or through others."""
    seen, todo = set(), list(modules[start]["deps"])
    while todo:
        d = todo.pop()
        if d in modules and d not in seen:
            seen.add(d)
            todo.extend(modules[d]["deps"])
    return seen


def layer_order(modules):
    """Modules by layer (the longest DEPS chain below them), then by name."""
    depth = {}

    def level(n):
        if n not in depth:
            depth[n] = 0
            depth[n] = 1 + max((level(d) for d in modules[n]["deps"] if d in modules),
                               default=-1)
        return depth[n]

    return sorted(modules, key=lambda n: (level(n), n))


def main():
    modules = parse_modules()
    dirs = {m["dir"]: n for n, m in modules.items()}
    errors = []

    cycle = find_cycle(modules)
    if cycle:
        errors.append("cycle: " + " -> ".join(cycle))

    for name, mod in sorted(modules.items()):
        allowed = set(mod["deps"])
        allowed_tests = allowed | set(mod["test_deps"])
        for path, is_test in module_files(mod, dirs):
            rel = os.path.relpath(path, ROOT)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            if WEAK_RE.search(text):
                errors.append(f"{rel}: weak symbol")
            for inc in INCLUDE_RE.findall(text):
                if not os.path.exists(os.path.join(SRC, inc)):
                    continue  # local or generated header
                if is_forwarding(inc):
                    errors.append(f"{rel}: includes {inc}, a forwarding header")
                target = owner_of(os.path.dirname(inc), dirs)
                if target is None or target == name:
                    continue
                if target not in (allowed_tests if is_test else allowed):
                    errors.append(f"{rel}: includes {inc} of {target}, "
                                  f"not in the DEPS of {name}")

    reach = {n: reachable(modules, n) for n in modules}
    for name, mod in sorted(modules.items()):
        parent = os.path.dirname(mod["dir"])
        while parent:
            if parent in dirs and name in reach[dirs[parent]]:
                errors.append(f"src/{mod['dir']}: {name} lies below {dirs[parent]} "
                              f"but is a dependency of it; move it beside its parent")
            parent = os.path.dirname(parent)

    for e in errors:
        print("modgraph:", e)
    if errors:
        print(f"modgraph: {len(errors)} problem(s)")
        return 1
    print(f"modgraph: {len(modules)} modules, no cycle, includes follow DEPS")
    graphics = [n for n in layer_order(modules)
                if modules[n]["dir"].startswith(GRAPHICS + "/")]
    print(f"modgraph: graphics library, lowest first: {' < '.join(graphics)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
