#!/bin/sh
# Runs a test program that the default build leaves out (one of the target velto_checks, which
# scripts/run-tests.sh builds before the tests run); without it the test is skipped (exit code 77).
if [ ! -x "$1" ]; then
  echo "$1 is not built: build the target velto_checks (scripts/run-tests.sh does)"
  exit 77
fi
exec "$@"
