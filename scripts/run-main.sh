#!/usr/bin/env bash
# Sets up, builds and runs the main job: the program opens the bundled example project from the
# command line, headless, and runs its dynamics command.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELTO_BUILD_DIR:-$ROOT/build}"
VELTO_TARGETS="VeltoW shapegeo cadbridge" bash "$ROOT/scripts/build.sh"
if [ -z "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"; fi
exec "$BUILD/bin/VeltoW" "[hide]" "$ROOT/examples/pendulum.vlr"
