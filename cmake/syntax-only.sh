#!/bin/sh
# A compiler launcher for translation units that are compiled for their diagnostics only: runs the
# command (the compiler or a launcher before it) with -fsyntax-only, which writes no object but does write
# the dependency file, and leaves an empty object file behind so that the build knows the unit is done.
out=""
prev=""
for a in "$@"; do
  [ "$prev" = "-o" ] && out="$a"
  prev="$a"
done
"$@" -fsyntax-only || exit $?
[ -n "$out" ] && : >"$out"
exit 0
