#!/bin/sh
# Runs a study command of a project through the program's batch line, in a scratch copy of the project,
# and checks the report file it wrote with an awk program (fields separated by "; ").
#   run_study.sh <VeltoW> <project> <command> <report file> <awk check>
#   run_study.sh <VeltoW> <project> <command> --says <texts>    the run succeeds and reports each of the
#                                                                texts (separated by "|")
set -u
program="$1" project="$2" command="$3" report="$4" check="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$project" "$work/"
name="$(basename "$project")"
"$program" "[hide]" "$work/$name@$command@1" >"$work/out.txt" 2>"$work/err.txt"
code=$?
[ "$code" -eq 0 ] || { echo "exit code $code"; cat "$work/err.txt"; exit 1; }
if [ "$report" = "--says" ]; then
  echo "$check" | tr '|' '\n' | while IFS= read -r text; do
    grep -qF "$text" "$work/out.txt" "$work/err.txt" || { echo "no \"$text\" in:"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
  done
  exit $?
fi
[ -f "$work/$report" ] || { echo "no report $report"; cat "$work/err.txt"; exit 1; }
# The rows: every line after the title line.
awk 'NR > 1' "$work/$report" >"$work/rows.txt"
awk -F'; ' "$check" "$work/rows.txt"
