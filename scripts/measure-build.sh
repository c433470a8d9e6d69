#!/usr/bin/env bash
# Measures a clean build and test run of the tree on a few cores without the compiler cache: configures a
# fresh build directory (build-measure/ in the tree unless VELTO_MEASURE_DIR names another; it is emptied
# first), builds it and the sanitized test programs (the target velto_sanitized), and runs every test
# pinned to the cores, then builds the rest of the checks that CI builds once (velto_checks: the header
# check and the benchmarks, which no test needs), prints the minutes of the build, of the tests, their
# total and the minutes of those checks apart, and where the build's time
# went (the slowest translation units and the sums per target, from the ninja log, and from the processor
# time of every compile, which scripts/cpu-time.sh records: those figures hold on a busy machine, the wall
# times do not).
#
#   VELTO_MEASURE_CPUS   cores to pin to (taskset list), default 0,1
#   VELTO_MEASURE_JOBS   compile jobs, default the number of those cores
#   VELTO_MEASURE_TEST_JOBS  tests at once, default two more than the compile jobs, as in CI
#   VELTO_MEASURE_DIR    the build directory, default build-measure/ in the tree
#   VELTO_MEASURE_TESTS  0 to build only
# It builds as CI does (.ci/run): debug information as line tables only. Extra arguments go to CMake.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CPUS="${VELTO_MEASURE_CPUS:-0,1}"
count_cpus() {
  local n=0 part a b
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then a=${part%-*}; b=${part#*-}; n=$((n + b - a + 1)); else n=$((n + 1)); fi
  done
  echo "$n"
}
JOBS="${VELTO_MEASURE_JOBS:-$(count_cpus "$CPUS")}"
TEST_JOBS="${VELTO_MEASURE_TEST_JOBS:-$((JOBS + 2))}"
BUILD="${VELTO_MEASURE_DIR:-$ROOT/build-measure}"

bash "$ROOT/scripts/setup.sh"
command -v taskset >/dev/null || { echo "measure-build: taskset is missing (util-linux)" >&2; exit 1; }

# No compiler cache: neither the launcher nor ccache itself should get a word in. The launcher only
# records the processor time of every compile.
export CCACHE_DISABLE=1
LAUNCHER="bash;$ROOT/scripts/cpu-time.sh;$BUILD/cpu_times.log"
rm -rf "$BUILD"
mkdir -p "$BUILD"

now() { date +%s.%N; }
minutes() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 60 }'; }

echo "measure-build: cores $CPUS, $JOBS jobs, $TEST_JOBS tests at once, build directory $BUILD, load: $(cut -d' ' -f1-3 /proc/loadavg)"
t0=$(now)
taskset -c "$CPUS" cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_CCACHE=OFF \
  -DVELTO_DEBUG_INFO=lines "-DCMAKE_CXX_COMPILER_LAUNCHER=$LAUNCHER" "-DCMAKE_C_COMPILER_LAUNCHER=$LAUNCHER" "$@" >"$BUILD/configure.log"
# The default build and the test programs the tests need beyond it.
taskset -c "$CPUS" cmake --build "$BUILD" -j "$JOBS" --target all velto_sanitized >"$BUILD/build.log" 2>&1 || {
  tail -40 "$BUILD/build.log" >&2
  echo "measure-build: the build failed (log: $BUILD/build.log)" >&2
  exit 1
}
t1=$(now)
test_status=0
if [ "${VELTO_MEASURE_TESTS:-1}" != 0 ]; then
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  # The tests' temporary files in memory where there is room, as in CI (scripts/run-tests.sh).
  source "$ROOT/scripts/test-tmpdir.sh"
  velto_test_tmpdir
  (cd "$BUILD" && taskset -c "$CPUS" ctest -j "$TEST_JOBS" --output-on-failure >"$BUILD/ctest.log" 2>&1) || test_status=$?
  tail -4 "$BUILD/ctest.log"
fi
t2=$(now)
# The checks CI builds once beside them (scripts/run-tests.sh): the header check and the benchmarks.
taskset -c "$CPUS" cmake --build "$BUILD" -j "$JOBS" --target velto_checks >"$BUILD/checks.log" 2>&1 || {
  tail -40 "$BUILD/checks.log" >&2
  echo "measure-build: the checks failed (log: $BUILD/checks.log)" >&2
  exit 1
}
t3=$(now)

echo
python3 "$ROOT/scripts/ninja_times.py" "$BUILD" --top 25
if [ -f "$BUILD/ctest.log" ]; then
  # CTest's own time of every entry: their sum, and the slowest.
  echo "== tests: the wall time of every CTest entry (ctest's own timing)"
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*[^0-9]*([0-9.]+) sec$/\2 \1/p' "$BUILD/ctest.log" | sort -rn >"$BUILD/ctest_times.txt"
  awk '{ s += $1 } END { printf "entries: %d, sum: %.0f s (%.1f min)\n", NR, s, s / 60 }' "$BUILD/ctest_times.txt"
  echo "The 25 slowest entries (s):"
  head -25 "$BUILD/ctest_times.txt" | awk '{ printf "  %7.1f  %s\n", $1, $2 }'
fi
echo
echo "measure-build: load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "build: $(minutes "$t0" "$t1") min, tests: $(minutes "$t1" "$t2") min, total: $(minutes "$t0" "$t2") min" \
     "(cores $CPUS, $JOBS jobs, no compiler cache)"
echo "checks (header check and benchmarks, built once in CI, no test needs them): $(minutes "$t2" "$t3") min," \
     "with the build and tests: $(minutes "$t0" "$t3") min"
if [ "$test_status" != 0 ]; then
  echo "measure-build: some tests failed (log: $BUILD/ctest.log)" >&2
  exit "$test_status"
fi
