#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELTO_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/build.sh" "$@"
# The checks the default build leaves out, built once here: the test programs with the sanitizers, every
# header of the libraries compiled on its own (a header that does not stand on its own fails the build)
# and the benchmarks.
cmake --build "$BUILD" -j "${VELTO_JOBS:-$(nproc)}" --target velto_checks
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# The tests' temporary files in memory where there is room (scripts/test-tmpdir.sh).
source "$ROOT/scripts/test-tmpdir.sh"
velto_test_tmpdir
cd "$BUILD"
# Two tests more than the cores: a window test spends part of its time waiting on the virtual display and
# its window manager, so as many tests as cores leave a small machine's cores idle a good part of the time
# (the whole suite on 2 cores: 18 min with 2 tests at once, 11.5 min with 4).
ctest --output-on-failure -j "${VELTO_TEST_JOBS:-$(( ${VELTO_JOBS:-$(nproc)} + 2 ))}"
