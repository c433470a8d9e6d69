#!/bin/sh
# Runs a command on a virtual X display where a window manager decorates the windows (as a user's
# desktop does); exits 77 (skipped) when Xvfb or the window manager is not installed.
command -v Xvfb >/dev/null 2>&1 && command -v twm >/dev/null 2>&1 || { echo "Xvfb or twm is missing"; exit 77; }
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
i=0
while [ ! -s "$dir/display" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
if [ ! -s "$dir/display" ]; then kill $xvfb 2>/dev/null; rm -rf "$dir"; echo "Xvfb did not start"; exit 1; fi
DISPLAY=":$(cat "$dir/display")"
export DISPLAY
# Windows go where the program puts them, without asking the user to place them; the fonts are the
# server's own, so that no font package is needed.
printf 'RandomPlacement\nUsePPosition "on"\nNoGrabServer\nTitleFont "fixed"\nResizeFont "fixed"\nMenuFont "fixed"\nIconFont "fixed"\nIconManagerFont "fixed"\n' >"$dir/twmrc"
twm -f "$dir/twmrc" >/dev/null 2>&1 &
wm=$!
sleep 0.3
QT_QPA_PLATFORM=xcb VELTO_WINDOW_MANAGER=twm "$@"
rc=$?
kill $wm $xvfb 2>/dev/null
wait $wm $xvfb 2>/dev/null
rm -rf "$dir"
exit $rc
