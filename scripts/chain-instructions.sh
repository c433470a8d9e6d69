#!/usr/bin/env bash
# Instructions per step of the program's batch run of the generated chain against the kernel's own run
# (bench_program_batch_chain), counted by callgrind: the same on a busy machine as on a quiet one, where
# processor times are not, and where the processor's own counters cannot be read.
#   scripts/chain-instructions.sh BUILD [FILTER] [CORE]
# runs the benchmark once per case matching FILTER (a --benchmark_filter, default: every case) with one
# round, the kernel's stepping counted in the benchmark's process (--toggle-collect) and each run of the
# program counted whole in a callgrind of its own; prints per case the program's instructions per step
# (its run of the chain less its one-step run, over the steps between them), the kernel's and their ratio.
# Pinned to CORE (default 5). A case of 1,000 links takes several minutes.
#   scripts/chain-instructions.sh VELTO_WRAP LOG PROGRAM ARGS...   (the benchmark's program, internal)
set -u
if [ "${1:-}" = VELTO_WRAP ]; then
  log="$2"
  program="$3"
  shift 3
  out=$(mktemp /tmp/velto-chain-callgrind.XXXXXX)
  valgrind --tool=callgrind --callgrind-out-file="$out.cg" "$program" "$@" 2>"$out"
  status=$?
  # The target names its project's folder: "program-once-…" for the one-step run.
  collected=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out" | tail -1)
  echo "${*: -1} ${collected:-0}" >>"$log"
  rm -f "$out" "$out.cg"
  exit $status
fi
build="${1:?usage: chain-instructions.sh BUILD [FILTER] [CORE]}"
filter="${2:-.}"
core="${3:-5}"
bench="$build/bench/bench_program_batch_chain"
program="$build/bin/VeltoW"
[ -x "$bench" ] && [ -x "$program" ] || { echo "build bench_program_batch_chain and VeltoW in $build first" >&2; exit 1; }
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
work=$(mktemp -d /tmp/velto-chain-instructions.XXXXXX)
wrapper="$work/program.sh"
printf '#!/bin/sh\nexec "%s" VELTO_WRAP "%s" "%s" "$@"\n' "$self" "$work/programs.log" "$program" >"$wrapper"
chmod +x "$wrapper"
for case in $("$bench" --benchmark_list_tests --benchmark_filter="$filter"); do
  : >"$work/programs.log"
  VELTO_BENCH_ROUNDS=1 VELTO_BENCH_PROGRAM="$wrapper" taskset -c "$core" valgrind --tool=callgrind \
    --collect-atstart=no --toggle-collect='*StepKernelChain*' --callgrind-out-file="$work/kernel.cg" \
    "$bench" --benchmark_filter="^${case}\$" --benchmark_format=json >"$work/bench.json" 2>"$work/kernel.log"
  kernel=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/kernel.log" | tail -1)
  python3 - "$case" "$work/bench.json" "$work/programs.log" "${kernel:-0}" <<'EOF'
import json, sys
case, bench, programs, kernel = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
run = json.load(open(bench))["benchmarks"][0]
full = once = None
for line in open(programs):
    target, count = line.rsplit(" ", 1)
    if "program-once-" in target:
        once = int(count)
    else:
        full = int(count)
if full is None or once is None or not kernel or "error_occurred" in run:
    print(f"{case}: no count ({run.get('error_message', 'a run failed')})")
    sys.exit(0)
p = (full - once) / run["program_steps"]
k = kernel / run["kernel_steps"]
print(f"{case}: program {p / 1e6:.3f} M/step, kernel {k / 1e6:.3f} M/step, ratio {p / k:.4f}")
EOF
done
rm -rf "$work"
