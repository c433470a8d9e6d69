#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELTO_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/build.sh" "$@"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd "$BUILD"
ctest --output-on-failure -j "${VELTO_JOBS:-$(nproc)}"
