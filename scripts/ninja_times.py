#!/usr/bin/env python3
"""Where the time of a build went, from the .ninja_log of its build directory.

Usage: ninja_times.py BUILD_DIR [--top N]

Prints the sum of the compile and link times of the last run of every step, the N slowest steps, the
sums per target (the CMake target each object belongs to) and per group (test programs, sanitized test
programs, the header check, and each library). Only the last record of a step counts, so the figures are
those of a clean build when the directory was built once from empty (ccache hits would show as fast steps).

When the build ran its compiles through scripts/cpu-time.sh (BUILD_DIR/cpu_times.log), the same tables
are printed from the processor time of every compile as well: on a busy machine the wall times of the
ninja log grow with the load, the processor times hardly.
"""
import argparse
import os
import re
import subprocess
import sys


def read_log(path):
    """Returns {output: (seconds, command hash)} for the last record of every output."""
    last = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        header = f.readline()
        if not header.startswith("# ninja log"):
            sys.exit(f"{path}: not a ninja log")
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 5:
                continue
            start, end, _mtime, output, cmd_hash = parts[:5]
            last[output] = (int(start), int(end), cmd_hash)
    # One command may write several outputs (a precompiled header and its object): count it once.
    steps = {}
    for output, (start, end, cmd_hash) in last.items():
        key = (start, end, cmd_hash)
        if key not in steps or output.endswith((".o", ".gch")):
            steps[key] = output
    return [((end - start) / 1000.0, output) for (start, end, _h), output in steps.items()]


TARGET_RE = re.compile(r"CMakeFiles/([^/]+)\.dir/")


def target_of(output):
    m = TARGET_RE.search(output)
    if m:
        return m.group(1)
    # A link step: the program, test program or library it writes.
    name = os.path.basename(output)
    name = re.sub(r"^lib", "", name)
    name = re.sub(r"\.(a|so)(\.[0-9.]+)?$", "", name)
    return name


def group_of(target):
    if target.endswith("_sanitized"):
        return "sanitized tests"
    if target.endswith("_headers"):
        return "header check"
    if target.startswith("test_") or target.startswith("velto_test") or target == "velto_testsupport":
        return "tests"
    if target.startswith("bench") or target.startswith("velto_bench"):
        return "benchmarks"
    if target.startswith("velto_"):
        return target[len("velto_"):]
    return target


def read_cpu_log(build_dir):
    """Returns [(seconds, output)] of the last compile of every output the build still has, or None."""
    path = os.path.join(build_dir, "cpu_times.log")
    if not os.path.exists(path):
        return None
    last = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.split(None, 1)
            if len(parts) == 2:
                last[parts[1].strip()] = float(parts[0])
    try:
        listing = subprocess.run(["ninja", "-C", build_dir, "-t", "targets", "all"], capture_output=True,
                                 text=True, check=True).stdout
        current = {line.rsplit(": ", 1)[0] for line in listing.splitlines()}
        last = {o: s for o, s in last.items() if o in current}
    except (OSError, subprocess.CalledProcessError):
        pass
    return [(s, o) for o, s in last.items()]


def report(title, steps, top):
    total = sum(s for s, _ in steps)
    compiles = [(s, o) for s, o in steps if o.endswith((".o", ".gch"))]
    print(f"== {title}")
    print(f"steps: {len(steps)}, of them compiles: {len(compiles)}")
    print(f"sum: {total:.0f} s ({total / 60:.1f} min), of compiles: {sum(s for s, _ in compiles):.0f} s")
    print(f"\nThe {top} slowest translation units (s):")
    for s, o in sorted(compiles, reverse=True)[:top]:
        print(f"  {s:7.1f}  {o}")
    per_target = {}
    for s, o in steps:
        t = target_of(o)
        n, acc = per_target.get(t, (0, 0.0))
        per_target[t] = (n + 1, acc + s)
    per_group = {}
    for t, (n, acc) in per_target.items():
        g = group_of(t)
        gn, gacc = per_group.get(g, (0, 0.0))
        per_group[g] = (gn + n, gacc + acc)
    print("\nPer group (s, steps):")
    for g, (n, acc) in sorted(per_group.items(), key=lambda kv: -kv[1][1]):
        print(f"  {acc:8.0f}  {n:4d}  {g}")
    print("\nPer target (s, steps):")
    for t, (n, acc) in sorted(per_target.items(), key=lambda kv: -kv[1][1]):
        print(f"  {acc:8.0f}  {n:4d}  {t}")
    print()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--top", type=int, default=25)
    args = ap.parse_args()
    steps = read_log(os.path.join(args.build_dir, ".ninja_log"))
    if not steps:
        sys.exit("empty ninja log")
    report("wall time of every step (ninja log)", steps, args.top)
    cpu = read_cpu_log(args.build_dir)
    if cpu:
        report("processor time of every compile (user + system)", cpu, args.top)


if __name__ == "__main__":
    try:
        main()
    except BrokenPipeError:
        pass
