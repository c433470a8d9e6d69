#!/bin/sh
# Runs a command on a virtual X display where a window manager decorates the windows (as a user's
# desktop does); exits 77 (skipped) when Xvfb or the window manager is not installed.
command -v Xvfb >/dev/null 2>&1 && command -v twm >/dev/null 2>&1 || { echo "Xvfb or twm is missing"; exit 77; }
dir=$(mktemp -d) || exit 1
# VELTO_SCREEN sets the screen (1280x1024x24 when unset).
Xvfb -displayfd 3 -screen 0 "${VELTO_SCREEN:-1280x1024x24}" -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
i=0
# A busy machine may take many seconds to start the server (it compiles its keyboard map on start):
# wait for it up to two minutes.
while [ ! -s "$dir/display" ] && [ $i -lt 2400 ] && kill -0 $xvfb 2>/dev/null; do sleep 0.05; i=$((i + 1)); done
if [ ! -s "$dir/display" ]; then kill $xvfb 2>/dev/null; rm -rf "$dir"; echo "Xvfb did not start"; exit 1; fi
DISPLAY=":$(cat "$dir/display")"
export DISPLAY
# Windows go where the program puts them, without asking the user to place them; the fonts are the
# server's own, so that no font package is needed.
printf 'RandomPlacement\nUsePPosition "on"\nNoGrabServer\nTitleFont "fixed"\nResizeFont "fixed"\nMenuFont "fixed"\nIconFont "fixed"\nIconManagerFont "fixed"\n' >"$dir/twmrc"
# The manager holds the screen once it has made its first window (it takes the screen's window
# requests before it makes any): wait for that, up to two minutes, so that no window of the program is
# put up before the manager can frame it. On a busy machine the manager's first connection to a server
# that has just started sometimes fails, and it exits at once: it is started again.
i=0
wm=""
while [ $i -lt 2400 ]; do
  if [ -z "$wm" ] || ! kill -0 $wm 2>/dev/null; then
    twm -f "$dir/twmrc" >"$dir/twm.log" 2>&1 &
    wm=$!
  fi
  command -v xwininfo >/dev/null 2>&1 || { sleep 0.3; break; }
  children=$(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\([0-9]*\) child.*/\1/p')
  [ -n "$children" ] && [ "$children" != 0 ] && break
  sleep 0.05
  i=$((i + 1))
done
if [ $i -ge 2400 ] || ! kill -0 $wm 2>/dev/null; then
  echo "twm did not start:"; cat "$dir/twm.log"; kill $wm $xvfb 2>/dev/null; rm -rf "$dir"; exit 1
fi
# Mesa's software renderer draws in the thread that asks (unless the caller chose otherwise): test
# programs run beside each other, and its threads, one per core, spent a good part of the processor time
# of a test that draws many pictures waiting for each other (a run drawn at 200 output steps: 28 s of
# processor time with them, 20 s without).
LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
export LP_NUM_THREADS
# The renderer compiles every shader it meets. The test programs keep their caches in folders of their
# own, which they remove, so each program compiled the same shaders again (a fifth of the processor time
# of a test that draws a few views). The shaders compiled go to one folder that the tests of a run share:
# beside their temporary files (scripts/test-tmpdir.sh), or in the system's temporary folder.
MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-${TMPDIR:-/tmp}/velto-shader-cache-$(id -u)}"
export MESA_SHADER_CACHE_DIR
QT_QPA_PLATFORM=xcb VELTO_WINDOW_MANAGER=twm "$@"
rc=$?
kill $wm $xvfb 2>/dev/null
wait $wm $xvfb 2>/dev/null
rm -rf "$dir"
exit $rc
