#!/bin/sh
# Relative names of the command line are names in the folder the program is started in, whichever
# project the settings remember; a series and its workers leave the user's settings as they were.
# Folder A holds the last project of the settings and a series table whose column names no scalar;
# folder B holds the project run and a good table. Started in B, the series runs B's table (two runs,
# exit 0) and leaves A untouched, and the settings file keeps its bytes; a mass report named relatively
# is written in B. A series table whose column has units of another dimension than its scalar is refused,
# so is a table with a cell that holds no number, and a failed run leaves no folder of results.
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

# A column in units of another dimension than its scalar's is refused before any run (exit 3, E5742);
# a run that fails leaves no folder of results.
printf '1\nstiffness [kg]\n600\n' >"$work/B/mass.tbl"
"$program" "[hide series=mass.tbl workers=1]" "b.vlr@result@1" >"$work/dim.out" 2>"$work/dim.err"
code=$?
[ $code -eq 3 ] || { cat "$work/dim.out" "$work/dim.err"; fail "column of another dimension: exit code $code"; }
grep -q "E5742.*stiffness" "$work/dim.err" || { cat "$work/dim.err"; fail "no E5742 naming the column"; }
[ ! -e "$work/B/mass_runs/0001" ] || fail "a run was made with the column of another dimension"
# A cell that holds no number is told as a number expected there (E5104), not as units that do not read;
# the series does not begin (exit 3).
for cell in abc nan; do
  printf '1\nstiffness [N/m]\n%s\n' "$cell" >"$work/B/word.tbl"
  "$program" "[hide series=word.tbl workers=1]" "b.vlr@result@1" >"$work/word.out" 2>"$work/word.err"
  code=$?
  [ $code -eq 3 ] || { cat "$work/word.out" "$work/word.err"; fail "cell $cell: exit code $code"; }
  grep -q "E5104" "$work/word.err" && ! grep -q "E5136" "$work/word.err" ||
    { cat "$work/word.err"; fail "cell $cell: not told as a number expected"; }
  [ ! -e "$work/B/word_runs/0001" ] || fail "cell $cell: a run was made"
done
printf '1\nnoSuchScalar [N/m]\n1\n' >"$work/B/wrong.tbl"
"$program" "[hide series=wrong.tbl workers=1]" "b.vlr@result@1" >/dev/null 2>&1
[ $? -eq 7 ] || fail "wrong column: not exit code 7"
[ ! -e "$work/B/wrong_runs/0001" ] || fail "the failed run left a folder of results"

"$program" "[hide massReport=mass.txt]" "b.vlr@block" >"$work/mass.out" 2>"$work/mass.err"
code=$?
[ $code -eq 0 ] || { cat "$work/mass.err"; fail "mass report: exit code $code"; }
[ -s "$work/B/mass.txt" ] || { ls "$work/B" "$work/A"; fail "the mass report is not in the start folder"; }
echo "series folders: relative names in the start folder, settings kept"
