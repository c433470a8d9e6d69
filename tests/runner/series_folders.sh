#!/bin/sh
# Relative names of the command line are names in the folder the program is started in, whichever
# project the settings remember; a series and its workers leave the user's settings as they were.
# Folder A holds the last project of the settings and a series table whose column names no scalar;
# folder B holds the project run and a good table. Started in B, the series runs B's table (two runs,
# exit 0) and leaves A untouched, and the settings file keeps its bytes; a mass report named relatively
# is written in B.
#   series_folders.sh <VeltoW> <spring-mass-damper.vlr>
set -u
program="$1" example="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/A" "$work/B" "$work/tmp" "$work/config"
cp "$example" "$work/A/a.vlr"
cp "$example" "$work/B/b.vlr"
XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
export XDG_CONFIG_HOME TMPDIR
fail() { echo "$*"; exit 1; }

# A batch run of A's project makes it the last project of the settings.
"$program" "[hide]" "$work/A/a.vlr@result@1" >/dev/null 2>&1 || fail "the run of A failed"
settings="$work/config/velto/settings.conf"
grep -q "Last project.*A/a.vlr" "$settings" || { cat "$settings"; fail "A is not the last project"; }
cp "$settings" "$work/before.conf"
printf '1\nnoSuchScalar [N/m]\n1\n' >"$work/A/runs.tbl"
printf '1\nstiffness [N/m]\n600\n900\n' >"$work/B/runs.tbl"

cd "$work/B" || exit 1
"$program" "[hide series=runs.tbl workers=2]" "b.vlr@result@1" >"$work/series.out" 2>"$work/series.err"
code=$?
[ $code -eq 0 ] || { cat "$work/series.out" "$work/series.err"; fail "series: exit code $code"; }
[ -f "$work/B/runs_runs/0001/smd_result.tbl" ] && [ -f "$work/B/runs_runs/0002/smd_result.tbl" ] ||
  { ls -R "$work/B"; fail "B's runs wrote no tables"; }
[ ! -e "$work/A/runs_runs" ] || fail "A's table was run"
cmp "$work/before.conf" "$settings" || { diff "$work/before.conf" "$settings"; fail "the series changed the settings"; }

"$program" "[hide massReport=mass.txt]" "b.vlr@block" >"$work/mass.out" 2>"$work/mass.err"
code=$?
[ $code -eq 0 ] || { cat "$work/mass.err"; fail "mass report: exit code $code"; }
[ -s "$work/B/mass.txt" ] || { ls "$work/B" "$work/A"; fail "the mass report is not in the start folder"; }
echo "series folders: relative names in the start folder, settings kept"
