#!/bin/sh
# Runs a project's command through the program's batch line, as a separate process, in a scratch copy of
# the project, and checks the table it wrote with an awk program (or, with the exit code 7, the message
# on standard error, and optionally the table the failed run left).
#   run_example.sh <VeltoW> <project> <command> <table> <awk check>     the run succeeds; the check holds
#   run_example.sh <VeltoW> <project> <command> --fails <text> [<table> <awk check>]
#                                                                       exit code 7 and <text> on stderr
# The option of the command line is "[hide]", or "[hide $RUN_OPTION]" when that variable is set.
# RUN_HEADERS, when set, lists column headers ("x [ mm ]", separated by "|") the table must hold.
#   run_example.sh <VeltoW> <project> <command> --refused <text>        exit code 3 (the project does not
#                                                                        open) and <text> on stderr
# With VELTO_SETTINGS naming a settings file, the program runs with a copy of it as its user settings.
# VELTO_FILES names files (tables) copied beside the project; the program then runs in that folder.
# VELTO_APPEND holds a statement (without its closing semicolon) added at the end of the project's copy, or
# several separated by " / " (a blank, a slash and a blank).
set -u
program="$1" project="$2" command="$3" table="$4" check="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$project" "$work/"
name="$(basename "$project")"
[ -n "${VELTO_APPEND:-}" ] && printf '%s;\n' "$VELTO_APPEND" | sed 's| / |;\n|g' >>"$work/$name"
if [ -n "${VELTO_FILES:-}" ]; then
  for extra in $VELTO_FILES; do cp "$extra" "$work/"; done
  cd "$work" || exit 1
fi
if [ -n "${VELTO_SETTINGS:-}" ]; then
  mkdir -p "$work/config/velto"
  cp "$VELTO_SETTINGS" "$work/config/velto/settings.conf"
  XDG_CONFIG_HOME="$work/config"
  export XDG_CONFIG_HOME
fi
"$program" "[hide${RUN_OPTION:+ $RUN_OPTION}]" "$work/$name@$command@1" >"$work/out.txt" 2>"$work/err.txt"
code=$?
if [ "$table" = "--fails" ] || [ "$table" = "--refused" ]; then
  expected=7
  [ "$table" = "--refused" ] && expected=3
  [ "$code" -eq "$expected" ] || { echo "exit code $code, expected $expected"; cat "$work/err.txt"; exit 1; }
  grep -q "$check" "$work/err.txt" || { echo "no \"$check\" on standard error:"; cat "$work/err.txt"; exit 1; }
  [ $# -ge 7 ] || exit 0
  table="$6" check="$7"
elif [ "$code" -ne 0 ]; then
  echo "exit code $code"; cat "$work/err.txt"; exit 1
fi
[ -f "$work/$table" ] || { echo "no table $table"; exit 1; }
# RUN_HEADERS: column headers ("x [ mm ]") separated by "|" that the table must hold as lines.
if [ -n "${RUN_HEADERS:-}" ]; then
  echo "$RUN_HEADERS" | tr '|' '\n' | while IFS= read -r header; do
    grep -qxF "$header" "$work/$table" || { echo "no header \"$header\" in:"; head -8 "$work/$table"; exit 1; }
  done || exit 1
fi
# The rows: the lines after the names line ("//...").
awk 'seen { print } /^\/\// { seen = 1 }' "$work/$table" >"$work/rows.txt"
[ -s "$work/rows.txt" ] || { echo "the table has no rows"; exit 1; }
awk "$check" "$work/rows.txt"
