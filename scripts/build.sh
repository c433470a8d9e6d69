#!/usr/bin/env bash
# Configures and builds the tree in build/ (RelWithDebInfo). Extra arguments go to CMake.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELTO_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/setup.sh"
if [ ! -f "$BUILD/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
JOBS="${VELTO_JOBS:-$(nproc)}"
# VELTO_TARGETS limits the build to some targets (the main job needs only the program).
if [ -n "${VELTO_TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build "$BUILD" -j "$JOBS" --target ${VELTO_TARGETS}
else
  cmake --build "$BUILD" -j "$JOBS"
fi
