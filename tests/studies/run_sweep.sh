#!/bin/sh
# Runs a parametric analysis of a project through the program's batch line, in a scratch copy of the
# project, and checks the protocol it wrote beside the project ("<command>.apr") with an awk program over
# its rows (the lines after the three title lines and the header; fields separated by blanks).
#   run_sweep.sh <VeltoW> <project> <command> <awk check>
#   run_sweep.sh <VeltoW> <project> <command> --same <option> <option>
#                 the protocols written with the two options (e.g. "workers=1" and "workers=3") are the
#                 same bytes, and each has rows
#   run_sweep.sh <VeltoW> <project> <command> --protocol <golden>
#                 the protocol is the golden file's bytes, its "@PROJECT@" standing for the project copy's name
# RUN_SAYS, when set, lists texts (separated by "|") the run must report on standard error; RUN_CODE the
# exit code the run must end with (0 unless set).
set -u
program="$1" project="$2" command="$3" check="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$project" "$work/"
name="$(basename "$project")"
run() {
  rm -f "$work/$command.apr"
  "$program" "[hide${1:+ $1}]" "$work/$name@$command@1" >"$work/out.txt" 2>"$work/err.txt"
  code=$?
  [ "$code" -eq "${RUN_CODE:-0}" ] || { echo "exit code $code with [$1]"; cat "$work/err.txt"; exit 1; }
  [ -f "$work/$command.apr" ] || { echo "no protocol $command.apr with [$1]"; cat "$work/err.txt"; exit 1; }
  awk 'NR > 4' "$work/$command.apr" >"$work/rows.txt"
  [ -s "$work/rows.txt" ] || { echo "the protocol has no rows"; cat "$work/$command.apr"; exit 1; }
}
if [ "$check" = "--same" ]; then
  run "$5"
  cp "$work/$command.apr" "$work/first.apr"
  run "$6"
  cmp "$work/first.apr" "$work/$command.apr" || { echo "[$5]:"; cat "$work/first.apr"; echo; echo "[$6]:"; cat "$work/$command.apr"; exit 1; }
  exit 0
fi
if [ "$check" = "--protocol" ]; then
  run "${RUN_OPTION:-}"
  sed "s|@PROJECT@|$work/$name|" "$5" >"$work/golden.apr"
  cmp "$work/golden.apr" "$work/$command.apr" || { echo "expected:"; cat "$work/golden.apr"; echo; echo "written:"; cat "$work/$command.apr"; exit 1; }
  exit 0
fi
run "${RUN_OPTION:-}"
if [ -n "${RUN_SAYS:-}" ]; then
  echo "$RUN_SAYS" | tr '|' '\n' | while IFS= read -r text; do
    grep -qF "$text" "$work/err.txt" || { echo "no \"$text\" on standard error:"; cat "$work/err.txt"; exit 1; }
  done || exit 1
fi
awk "$check" "$work/rows.txt" || { cat "$work/$command.apr"; exit 1; }
