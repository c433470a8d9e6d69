#!/usr/bin/env python3
"""Refuses includes that run upward through the libraries.

Every library of the tree is declared in its folder's CMakeLists.txt (velto_library, or add_library for
the two shared libraries) with the libraries it links. A source file belongs to the library of the
deepest folder with such a declaration above it. A file may include headers of its own library and of
the libraries its library links, directly or through others; an include of any other library's header
runs against the link order and is reported with its file and line. Exit code 1 when any is found.

    check_layers.py [project root]
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
SKIP = {"tests", "bench", "build", "examples", "resources", "scripts", "cmake", "docs"}
LIBRARY = re.compile(r"velto_library\(\s*(\w+)([^)]*)\)", re.S)
SHARED = re.compile(r"add_library\(\s*(\w+)\s+SHARED", re.S)
LINKS = re.compile(r"target_link_libraries\(\s*(\w+)([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def libraries():
    """Folder (relative, '/'-separated) -> library name; library name -> the names it links."""
    folders, links = {}, {}
    for top, dirs, files in os.walk(ROOT):
        rel = os.path.relpath(top, ROOT).replace(os.sep, "/")
        if rel != "." and (rel.split("/")[0] in SKIP or rel.startswith("build") or "/." in "/" + rel):
            dirs[:] = []
            continue
        if "CMakeLists.txt" not in files or rel == ".":
            continue
        text = open(os.path.join(top, "CMakeLists.txt"), encoding="utf-8").read()
        text = re.sub(r"#[^\n]*", "", text)
        for m in LIBRARY.finditer(text):
            name = "velto_" + m.group(1)
            folders[rel] = name
            links.setdefault(name, set()).update(re.findall(r"\b(velto_\w+|shapegeo|cadbridge)\b", m.group(2)))
        for m in SHARED.finditer(text):
            folders[rel] = m.group(1)
            links.setdefault(m.group(1), set())
        for m in LINKS.finditer(text):
            if m.group(1) in links:
                links[m.group(1)].update(re.findall(r"\b(velto_\w+|shapegeo|cadbridge)\b", m.group(2)))
    for name in links:
        links[name].discard("velto_options")
    return folders, links


def owner(folders, path):
    """The library of the deepest declared folder above path, or None."""
    parts = path.split("/")[:-1]
    while parts:
        key = "/".join(parts)
        if key in folders:
            return folders[key]
        parts.pop()
    return None


def reachable(links, name):
    seen, todo = set(), [name]
    while todo:
        for dep in links.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def main():
    folders, links = libraries()
    allowed = {name: reachable(links, name) | {name} for name in links}
    faults = []
    for folder, name in sorted(folders.items()):
        for top, dirs, files in os.walk(os.path.join(ROOT, folder)):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp", ".hpp", ".c")):
                    continue
                path = os.path.relpath(os.path.join(top, f), ROOT).replace(os.sep, "/")
                if owner(folders, path) != name:
                    continue  # a sub-folder that is a library of its own
                with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as src:
                    for number, line in enumerate(src, 1):
                        m = INCLUDE.match(line)
                        if not m or not os.path.exists(os.path.join(ROOT, m.group(1))):
                            continue
                        target = owner(folders, m.group(1))
                        if target and target not in allowed[name]:
                            faults.append(f"{path}:{number}: {name} includes {m.group(1)} of {target}, "
                                          f"which {name} does not link")
    for fault in faults:
        print(fault)
    print(f"{len(folders)} libraries checked, {len(faults)} upward includes")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
