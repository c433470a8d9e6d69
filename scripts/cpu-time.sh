#!/usr/bin/env bash
# A compiler launcher that records what each compile cost the processor: runs the command given after the
# log file and appends "<user+system seconds> <output>" to that log. Unlike the ninja log's wall times,
# these figures hold on a busy machine. Usage: cpu-time.sh LOG COMMAND...
log="$1"
shift
"$@"
status=$?
out=""
prev=""
for a in "$@"; do
  [ "$prev" = "-o" ] && out="$a"
  prev="$a"
done
# Fields 16 and 17 of the shell's own stat: the user and system time of the children it waited for, in
# clock ticks.
read -r -a stat </proc/$$/stat
ticks=$(getconf CLK_TCK)
awk -v u="${stat[15]}" -v s="${stat[16]}" -v t="$ticks" -v o="$out" 'BEGIN { printf "%.2f %s\n", (u + s) / t, o }' >>"$log"
exit $status
