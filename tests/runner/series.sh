#!/bin/sh
# A series of runs of the spring-mass-damper example through the program's command line: 64 stiffness
# values, one per row of the series table. The tables the runs write must follow the closed form of the
# damped oscillation for their own stiffness, and be the same byte for byte whether one worker makes the
# runs, four workers, four workers one of which is killed in the middle of the series, or the ranks of
# "mpirun -n 4" (when the program was built with MPI and mpirun is there). No private folder stays behind.
#   series.sh <VeltoW> <spring-mass-damper.vlr> <with MPI: ON|OFF>
set -u
program="$1" example="$2" mpi="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/project" "$work/tmp"
cp "$example" "$work/project/smd.vlr"
project="$work/project/smd.vlr"
TMPDIR="$work/tmp"
export TMPDIR
# The stiffness values 400, 425, ... 1975 N/m.
{
  echo 1
  echo "stiffness [N/m]"
  k=0
  while [ $k -lt 64 ]; do echo $((400 + 25 * k)); k=$((k + 1)); done
} >"$work/one.tbl"
for name in four killed mpi; do cp "$work/one.tbl" "$work/$name.tbl"; done

fail() { echo "$*"; exit 1; }

# one <name> <option words>: the series of <name>.tbl; its folder of results must hold 64 runs.
series() {
  name="$1"
  shift
  "$@" "$project@result@1" >"$work/$name.out" 2>"$work/$name.err"
  code=$?
  [ "$code" -eq 0 ] || { cat "$work/$name.err"; fail "$name: exit code $code"; }
  [ "$(grep -c ': ok$' "$work/$name.out")" -eq 64 ] || { cat "$work/$name.out"; fail "$name: not 64 runs reported"; }
  [ "$(ls "$work/${name}_runs" | wc -l)" -eq 64 ] || fail "$name: not 64 folders of results"
}

start=$(date +%s.%N)
series one "$program" "[hide series=$work/one.tbl workers=1]"
middle=$(date +%s.%N)
series four "$program" "[hide series=$work/four.tbl workers=4]"
end=$(date +%s.%N)
awk -v a="$start" -v b="$middle" -v c="$end" 'BEGIN { printf "64 runs: one worker %.2f s, four workers %.2f s\n", b - a, c - b }'

# Every run's table against x(t) = 0.4 + 0.1 e^(-2t) (cos wt + (2/w) sin wt), w = sqrt(k/2 - 4): the
# stiffness reached the run.
k=0
while [ $k -lt 64 ]; do
  table="$work/one_runs/$(printf %04d $((k + 1)))/smd_result.tbl"
  [ -f "$table" ] || fail "no $table"
  awk -v k=$((400 + 25 * k)) '
    seen { w = sqrt(k / 2 - 4); t = $1; x = 0.4 + 0.1 * exp(-2 * t) * (cos(w * t) + 2 / w * sin(w * t));
           d = $2 - x; if (d < 0) d = -d; if (d > worst) worst = d; n++ }
    /^\/\// { seen = 1 }
    END { if (n < 100 || worst > 2e-5) { printf "k = %d: %d rows, largest error %g\n", k, n, worst; exit 1 } }' \
    "$table" || exit 1
  k=$((k + 1))
done
diff -r "$work/one_runs" "$work/four_runs" >/dev/null || fail "four workers gave other tables than one"

# A worker killed in the middle: its run begins again on another worker; nothing is lost.
"$program" "[hide series=$work/killed.tbl workers=4]" "$project@result@1" >"$work/killed.out" 2>"$work/killed.err" &
series_pid=$!
victim=""
tries=0
while [ -z "$victim" ] && [ $tries -lt 400 ]; do
  if [ "$(grep -c ': ok$' "$work/killed.out" 2>/dev/null)" -ge 8 ]; then
    # A child of the series' program (read from /proc: the parent's id is the 4th field of stat).
    victim=$(awk -v parent=$series_pid '$4 == parent { print $1; exit }' /proc/[0-9]*/stat 2>/dev/null)
  fi
  tries=$((tries + 1))
  sleep 0.05
done
[ -n "$victim" ] || fail "no worker to kill"
kill -KILL "$victim"
wait $series_pid
code=$?
[ $code -eq 0 ] || { cat "$work/killed.err"; fail "killed: exit code $code"; }
[ "$(grep -c ': ok$' "$work/killed.out")" -eq 64 ] || fail "killed: not 64 runs reported"
diff -r "$work/one_runs" "$work/killed_runs" >/dev/null || fail "the series with a killed worker gave other tables"

# A column that names no scalar: every run fails with its message, the series still ends.
printf '1\nnoSuchScalar [N/m]\n1\n2\n' >"$work/wrong.tbl"
"$program" "[hide series=$work/wrong.tbl workers=2]" "$project@result@1" >"$work/wrong.out" 2>"$work/wrong.err"
code=$?
[ $code -eq 7 ] || fail "wrong column: exit code $code"
[ "$(grep -c 'E5733.*noSuchScalar' "$work/wrong.err")" -eq 2 ] || { cat "$work/wrong.err"; fail "wrong column: no E5733 per run"; }

if [ "$mpi" = "ON" ] && command -v mpirun >/dev/null; then
  root=""
  [ "$(id -u)" -eq 0 ] && root="--allow-run-as-root"
  # Open MPI's hardware discovery (hwloc) opens every X display it finds to look for graphics devices, in
  # the launcher and in every rank; a display that ends meanwhile (a window test's virtual display, beside
  # this test) ends that process with "X connection broken". The series needs no graphics devices.
  HWLOC_COMPONENTS=-gl
  export HWLOC_COMPONENTS
  series mpi mpirun $root --oversubscribe -n 4 -x TMPDIR -x QT_QPA_PLATFORM -x HWLOC_COMPONENTS "$program" "[hide mpi series=$work/mpi.tbl]"
  diff -r "$work/one_runs" "$work/mpi_runs" >/dev/null || fail "mpirun -n 4 gave other tables than one worker"
  # A series table that does not read ends the whole job (the other ranks are let go), with its message.
  timeout 300 mpirun $root --oversubscribe -n 3 -x TMPDIR -x QT_QPA_PLATFORM -x HWLOC_COMPONENTS "$program" \
    "[hide mpi series=$work/missing.tbl]" "$project@result@1" >"$work/missing.out" 2>"$work/missing.err"
  code=$?
  [ $code -ne 0 ] && [ $code -ne 124 ] || fail "missing table under mpirun: exit code $code"
  grep -q "E5730" "$work/missing.err" || { cat "$work/missing.err"; fail "missing table under mpirun: no E5730"; }
else
  echo "the MPI series is skipped (no MPI)"
fi

# (Qt may keep a runtime folder of its own there.)
if ls "$work/tmp" | grep -q velto-runs; then ls -la "$work/tmp"; fail "private folders were left behind"; fi
echo "series: all tables agree"
