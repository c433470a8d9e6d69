#!/bin/sh
# Runs an analysis task of a project through the program's batch line, in a scratch copy of the project
# (with the files it reads beside it), and checks the exit code, the texts it reports and the table of
# its iterations ("<task>.tbl" beside the project).
#   run_task.sh <VeltoW> <project> <task> <exit code> <texts> [<awk check>]
#       <texts>: texts (separated by "|") that standard output or standard error must hold ("" none);
#       <awk check>: an awk program over the rows of <task>.tbl (the lines after the names line), which
#       must then exist
#   run_task.sh <VeltoW> <project> <task> --same <option> <option>
#       the run succeeds with each option, and the two tables <task>.tbl are the same bytes
# The option of the command line is "[hide english]", or "[hide english $RUN_OPTION]" when that is set.
# VELTO_FILES names files copied beside the project. VELTO_APPEND holds statements (separated by " / ")
# added at the end of the project's copy.
set -u
program="$1" project="$2" task="$3" expected="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$project" "$work/"
name="$(basename "$project")"
[ -n "${VELTO_APPEND:-}" ] && printf '%s;\n' "$VELTO_APPEND" | sed 's| / |;\n|g' >>"$work/$name"
for extra in ${VELTO_FILES:-}; do cp "$extra" "$work/"; done
run() {
  rm -f "$work/$task.tbl"
  "$program" "[hide english${1:+ $1}]" "$work/$name@$task@1" >"$work/out.txt" 2>"$work/err.txt"
  code=$?
}
if [ "$expected" = "--same" ]; then
  for option in "$5" "$6"; do
    run "$option"
    [ "$code" -eq 0 ] || { echo "exit code $code with [$option]"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
    [ -f "$work/$task.tbl" ] || { echo "no table $task.tbl with [$option]"; exit 1; }
    mv "$work/$task.tbl" "$work/$task-$option.tbl"
  done
  cmp "$work/$task-$5.tbl" "$work/$task-$6.tbl" || { cat "$work/$task-$5.tbl"; echo; cat "$work/$task-$6.tbl"; exit 1; }
  exit 0
fi
texts="$5"
run "${RUN_OPTION:-}"
[ "$code" -eq "$expected" ] || { echo "exit code $code, expected $expected"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
if [ -n "$texts" ]; then
  echo "$texts" | tr '|' '\n' | while IFS= read -r text; do
    grep -qF -- "$text" "$work/out.txt" "$work/err.txt" || { echo "no \"$text\" in:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
  done || exit 1
fi
[ $# -ge 6 ] || exit 0
[ -f "$work/$task.tbl" ] || { echo "no table $task.tbl"; cat "$work/err.txt"; exit 1; }
awk 'seen { print } /^\/\// { seen = 1 }' "$work/$task.tbl" >"$work/rows.txt"
[ -s "$work/rows.txt" ] || { echo "the table has no rows"; cat "$work/$task.tbl"; exit 1; }
awk "$6" "$work/rows.txt" || { cat "$work/$task.tbl"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
