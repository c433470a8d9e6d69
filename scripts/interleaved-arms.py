#!/usr/bin/env python3
"""Times the arms of a benchmark against each other fairly: every arm runs in a process of its own, the
arms take turns within a round and the order of the turns alternates from round to round (A B, B A, ...),
so that neither arm always runs first, on a warmer cache or after the other's journal. Each process runs
the benchmark's own iterations (which should begin with an untimed warm-up); the figure of a process is
the mean its counters report. Prints per arm the min and median over the rounds of each counter asked
for, and for every arm after the first its cost over the first: on the minima, on the medians and the
median of the rounds' own ratios (the steadiest when the machine's load drifts).

Usage: interleaved-arms.py [--rounds N] [--cores LIST] [--counters a,b] [--timeout S] BENCHMARK ARM [ARM ...]
  ARM is a benchmark name as the binary lists it (BM_RunWithMonitors/0), or OTHER@NAME for the arm NAME
  of another build's binary OTHER (a build before a change beside the one after it, in the same
  rounds). The processes are pinned to LIST (taskset -c; default 2,3).
"""
import argparse
import json
import statistics
import subprocess
import sys


def run_arm(binary, arm, cores, timeout):
    command = ["taskset", "-c", cores, binary, "--benchmark_filter=^" + arm + "(/|$)",
               "--benchmark_format=json"]
    try:
        done = subprocess.run(command, capture_output=True, text=True, check=False, timeout=timeout)
    except subprocess.TimeoutExpired:
        sys.exit(f"{arm}: no result within {timeout} s")
    if done.returncode != 0:
        sys.exit(f"{arm}: exit {done.returncode}\n{done.stderr[-2000:]}")
    runs = json.loads(done.stdout)["benchmarks"]
    if len(runs) != 1:
        sys.exit(f"{arm}: {len(runs)} results instead of one")
    if runs[0].get("error_occurred"):
        sys.exit(f"{arm}: {runs[0].get('error_message')}")
    return runs[0]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--rounds", type=int, default=10)
    p.add_argument("--cores", default="2,3")
    p.add_argument("--counters", default="per_model_s,cpu_per_model_s,ui_cpu_per_model_s,switches_per_step")
    p.add_argument("--timeout", type=float, default=900, help="seconds a process may take")
    p.add_argument("binary")
    p.add_argument("arms", nargs="+")
    a = p.parse_args()
    counters = a.counters.split(",")
    figures = {arm: {c: [] for c in counters} for arm in a.arms}
    for r in range(a.rounds):
        order = a.arms if r % 2 == 0 else list(reversed(a.arms))
        for arm in order:
            binary, name = arm.split("@", 1) if "@" in arm else (a.binary, arm)
            result = run_arm(binary, name, a.cores, a.timeout)
            for c in counters:
                figures[arm][c].append(float(result.get(c, float("nan"))))
        line = "  ".join(f"{arm} {figures[arm][counters[0]][-1]:.4f}" for arm in a.arms)
        print(f"round {r + 1}: {line}", flush=True)
    first = a.arms[0]
    print(f"\n{'arm':32} {'counter':20} {'min':>10} {'median':>10}")
    for arm in a.arms:
        for c in counters:
            v = figures[arm][c]
            print(f"{arm:32} {c:20} {min(v):10.4f} {statistics.median(v):10.4f}")
    for arm in a.arms[1:]:
        for c in counters[:2]:
            base, more = figures[first][c], figures[arm][c]
            ratios = [m / b for b, m in zip(base, more)]
            print(f"{arm} over {first}, {c}: min {100 * (min(more) / min(base) - 1):+.1f} %, "
                  f"median {100 * (statistics.median(more) / statistics.median(base) - 1):+.1f} %, "
                  f"median of the rounds' ratios {100 * (statistics.median(ratios) - 1):+.1f} %")


if __name__ == "__main__":
    main()
