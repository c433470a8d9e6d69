#!/usr/bin/env bash
# Instructions per accepted step of the kernel's own run of the hinged chain (bench_kernel_chain_steps,
# BM_ChainSteps), counted by callgrind over the timed steps alone (the chain's making and its first step
# left out): the same on a busy machine as on a quiet one, where processor times are not.
#   scripts/kernel-instructions.sh BUILD [METHODS] [SIZES] [CORE]
# METHODS and SIZES are lists (default "1 2" and "10 100 1000"; 1 RK4, 2 RKF5); pinned to CORE
# (default 5). Prints one line per case: method, links, timed steps, instructions per step.
set -u
build="${1:?usage: kernel-instructions.sh BUILD [METHODS] [SIZES] [CORE]}"
methods="${2:-1 2}"
sizes="${3:-10 100 1000}"
core="${4:-5}"
bench="$build/bench/bench_kernel_chain_steps"
[ -x "$bench" ] || { echo "build bench_kernel_chain_steps in $build first" >&2; exit 1; }
work=$(mktemp -d /tmp/velto-kernel-instructions.XXXXXX)
for m in $methods; do
  for n in $sizes; do
    taskset -c "$core" valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg" \
      "$bench" --benchmark_filter="^BM_ChainSteps/$m/$n/" --benchmark_format=json >"$work/bench.json" 2>"$work/log"
    collected=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log" | tail -1)
    python3 - "$m" "$n" "$work/bench.json" "${collected:-0}" <<'PY'
import json, sys
m, n, bench, collected = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
run = json.load(open(bench))["benchmarks"][0]
steps = int(run.get("timed_steps", 0))
if not steps or not collected or "error_occurred" in run:
    print(f"method {m} N {n}: no count")
else:
    print(f"method {m} N {n}: {steps} steps, {collected / steps:.1f} instructions per step")
PY
  done
done
rm -rf "$work"
