#!/usr/bin/env bash
# Sets up, builds and runs the main job: the program opens the bundled pendulum project from the command
# line, headless, runs its dynamics through the project's command "result" (a sensor table around the
# dynamics command "swing") and writes the result table beside the project.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELTO_BUILD_DIR:-$ROOT/build}"
VELTO_TARGETS="VeltoW shapegeo cadbridge" bash "$ROOT/scripts/build.sh"
if [ -z "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"; fi
PROJECT="$ROOT/examples/pendulum.vlr"
TABLE="$ROOT/examples/pendulum_result.tbl"
rm -f "$TABLE"
"$BUILD/bin/VeltoW" "[hide]" "$PROJECT@result@1"
if [ ! -f "$TABLE" ]; then
  echo "The run wrote no result table." >&2
  exit 1
fi
echo "Result table (time, bob x and z in metres, one row per output step): $TABLE"
