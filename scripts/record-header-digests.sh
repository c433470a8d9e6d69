#!/usr/bin/env bash
# Records the digests of the header check's units that compile (cmake/header-digests.txt), so that a fresh
# build, on a machine with the same compiler and libraries, compiles only the headers whose preprocessed
# text changed since. Run after changing headers, on a build configured as the continuous integration's
# (scripts/run-tests.sh): bash scripts/record-header-digests.sh [BUILD_DIR]. A unit that fails is not
# recorded, and the script fails with it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-${VELTO_BUILD_DIR:-$ROOT/build}}"
[ -f "$BUILD/build.ninja" ] || { echo "$BUILD is not a configured build (run scripts/build.sh)" >&2; exit 2; }
# Every unit once more (their empty objects go): those this build checked before are only preprocessed
# (the list of what it knew is kept aside meanwhile), the others compiled.
passed="$BUILD/header_check/passed.txt"
find "$BUILD" -path '*_headers.dir/*header_check/*.o' -delete
if [ -f "$passed" ]; then mv "$passed" "$passed.old"; fi
trap 'rm -f "$passed.old"' EXIT
cmake --build "$BUILD" -j "${VELTO_JOBS:-$(nproc)}" --target velto_header_check
sort -k2,2 -k1,1 -u "$passed" | awk '!seen[$2]++' >"$ROOT/cmake/header-digests.txt"
echo "$(wc -l <"$ROOT/cmake/header-digests.txt") header digests recorded in cmake/header-digests.txt"
