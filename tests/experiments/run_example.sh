#!/bin/sh
# Runs a project's command through the program's batch line, as a separate process, in a scratch copy of
# the project, and checks the table it wrote with an awk program (or, for a run that fails or a project
# that is refused, the exit code and the message on standard error).
#   run_example.sh <VeltoW> <project> <command> <table> <awk check>     the run succeeds; the check holds
#   run_example.sh <VeltoW> <project> <command> --fails <text>          exit code 7 and <text> on stderr
#   run_example.sh <VeltoW> <project> <command> --refused <text>        the project does not open (exit
#                                                                       code 3) and <text> is on stderr
# Further files named after the check are copied beside the project first.
set -u
program="$1" project="$2" command="$3" table="$4" check="$5"
shift 5
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$project" "$work/"
for extra in "$@"; do cp "$extra" "$work/"; done
name="$(basename "$project")"
"$program" "[hide]" "$work/$name@$command@1" >"$work/out.txt" 2>"$work/err.txt"
code=$?
if [ "$table" = "--fails" ] || [ "$table" = "--refused" ]; then
  expected=7
  [ "$table" = "--refused" ] && expected=3
  [ "$code" -eq "$expected" ] || { echo "exit code $code, expected $expected"; cat "$work/err.txt"; exit 1; }
  grep -q "$check" "$work/err.txt" || { echo "no \"$check\" on standard error:"; cat "$work/err.txt"; exit 1; }
  exit 0
fi
[ "$code" -eq 0 ] || { echo "exit code $code"; cat "$work/err.txt"; exit 1; }
[ -f "$work/$table" ] || { echo "no table $table"; exit 1; }
# The rows: the lines after the names line ("//...").
awk 'seen { print } /^\/\// { seen = 1 }' "$work/$table" >"$work/rows.txt"
[ -s "$work/rows.txt" ] || { echo "the table has no rows"; exit 1; }
awk "$check" "$work/rows.txt"
