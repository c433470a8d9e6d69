#!/bin/sh
# Writes the mass report of a project through the program's command line, in a scratch copy of the
# project with settings of its own, and checks the report.
#   mass_report.sh <VeltoW> <project> <objects> <awk check>       the awk program reads the report
#   mass_report.sh <VeltoW> <project> <objects> --golden <file>   the report equals the file byte for byte
#   mass_report.sh <VeltoW> <project> <objects> --fails <code> <text>
#                                                                  exit code <code> and <text> on stderr
# MASS_OPTION holds more words of the option; MASS_REPORT names the report (report.txt in the scratch
# folder by default).
set -u
program="$1" project="$2" objects="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$project" "$work/"
mkdir -p "$work/config"
XDG_CONFIG_HOME="$work/config"
export XDG_CONFIG_HOME
cd "$work" || exit 1
target="$work/$(basename "$project")"
[ -n "$objects" ] && target="$target@$objects"
"$program" "[hide english massReport=${MASS_REPORT:-report.txt}${MASS_OPTION:+ $MASS_OPTION}]" "$target" >"$work/out.txt" 2>"$work/err.txt"
code=$?
if [ "$4" = "--fails" ]; then
  [ "$code" -eq "$5" ] || { echo "exit code $code, expected $5"; cat "$work/err.txt"; exit 1; }
  grep -q "$6" "$work/err.txt" || { echo "no \"$6\" on standard error:"; cat "$work/err.txt"; exit 1; }
  [ ! -f "$work/report.txt" ] || { echo "a report was written"; exit 1; }
  exit 0
fi
[ "$code" -eq 0 ] || { echo "exit code $code"; cat "$work/err.txt"; exit 1; }
[ -f "$work/report.txt" ] || { echo "no report"; exit 1; }
if [ "$4" = "--golden" ]; then
  cmp "$work/report.txt" "$5" || { echo "the report differs from $5:"; od -c "$work/report.txt" | head -40; exit 1; }
  exit 0
fi
tr -d '\r' <"$work/report.txt" >"$work/plain.txt"
awk "$4" "$work/plain.txt"
