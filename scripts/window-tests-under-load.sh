#!/usr/bin/env bash
# Runs the window tests (every CTest entry that runs a program on a virtual display with a window
# manager) on a busy machine, several times in a row: a window test must wait for the program's own state,
# not for the clock, and this is where one that does not shows it.
#
#   bash scripts/window-tests-under-load.sh [-n ROUNDS] [-c CPUS] [-l LOAD] [-j JOBS] [-R REGEX] [BUILD_DIR]
#
#   -n ROUNDS  how many times the tests run (default 5)
#   -c CPUS    a CPU list for taskset (e.g. 0,1): the load and the tests share only these cores
#              (default: every core of the machine)
#   -l LOAD    busy loops started beside the tests (default: twice the cores in use)
#   -j JOBS    tests run at once (default: the cores in use)
#   -R REGEX   only the window tests whose names match
#   BUILD_DIR  a configured and built tree (default build/, or VELTO_BUILD_DIR)
#
# The busy loops are started and ended by the script itself. It prints one line per round and, for a
# failed round, the failing tests with their output; it ends with 0 when every round passed.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds=5
cpus=""
load=""
jobs=""
filter=""
while getopts "n:c:l:j:R:" opt; do
  case $opt in
    n) rounds=$OPTARG ;;
    c) cpus=$OPTARG ;;
    l) load=$OPTARG ;;
    j) jobs=$OPTARG ;;
    R) filter=$OPTARG ;;
    *) sed -n '2,20p' "${BASH_SOURCE[0]}"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
BUILD="$(cd "${1:-${VELTO_BUILD_DIR:-$ROOT/build}}" && pwd)" || { echo "no build directory" >&2; exit 2; }
[ -f "$BUILD/CTestTestfile.cmake" ] || { echo "$BUILD is not a configured build (run scripts/build.sh)" >&2; exit 2; }

pin=()
if [ -n "$cpus" ]; then
  command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 2; }
  pin=(taskset -c "$cpus")
  cores=$("${pin[@]}" nproc)
else
  cores=$(nproc)
fi
load=${load:-$((2 * cores))}
jobs=${jobs:-$cores}

# The window tests: the entries whose command runs under tests/frame/under-window-manager.sh.
names=$(cd "$BUILD" && ctest --show-only=json-v1 | python3 -c '
import json, re, sys
flt = sys.argv[1]
for t in json.load(sys.stdin)["tests"]:
    cmd = " ".join(t.get("command") or [])
    disabled = any(p["name"] == "DISABLED" and p["value"] for p in t.get("properties", []))
    if "under-window-manager.sh" in cmd and not disabled and (not flt or re.search(flt, t["name"])):
        print(t["name"])
' "$filter")
[ -n "$names" ] || { echo "no window tests found in $BUILD" >&2; exit 2; }
regex="^($(echo "$names" | paste -sd '|'))\$"
count=$(echo "$names" | grep -c .)

busy=()
stop_load() {
  [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2>/dev/null
  wait 2>/dev/null
  busy=()
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT TERM
for _ in $(seq "$load"); do
  "${pin[@]}" sh -c 'while :; do :; done' &
  busy+=($!)
done

source "$ROOT/scripts/test-tmpdir.sh"
velto_test_tmpdir
echo "window tests: $count, rounds: $rounds, cores: $cores${cpus:+ ($cpus)}, busy loops: $load, tests at once: $jobs"
failed=0
for r in $(seq "$rounds"); do
  log=$(mktemp)
  start=$(date +%s)
  (cd "$BUILD" && "${pin[@]}" ctest -R "$regex" -j "$jobs" --output-on-failure) >"$log" 2>&1
  rc=$?
  secs=$(( $(date +%s) - start ))
  summary=$(grep -E "tests passed|tests failed" "$log" | tail -1)
  printf 'round %d: %s (%d s, load %s)\n' "$r" "${summary:-ctest ended with $rc}" "$secs" \
    "$(cut -d' ' -f1 /proc/loadavg)"
  if [ $rc -ne 0 ]; then
    failed=$((failed + 1))
    sed -n '/The following tests FAILED/,$p' "$log"
    grep -E "^\[  FAILED  \]|Failure|Expected|Which is|actual" "$log" | head -40
    # The whole output of a failed round stays for reading.
    kept="$BUILD/Testing/under-load-round-$r-$(date +%H%M%S).log"
    mkdir -p "$BUILD/Testing" && mv "$log" "$kept" && echo "whole output: $kept"
  fi
  rm -f "$log"
done
stop_load
echo "$((rounds - failed)) of $rounds rounds passed"
[ $failed -eq 0 ]
