// Where the plots' windows of their own (the diagram, the table viewer) open: on the screen, whole, and
// not over the frame's menu and bars.
#pragma once

#include "platform/WinTypes.h"

namespace velto::plots {

// A window's rectangle moved (and, when larger than the screen, cut) to lie inside the screen rectangle.
RECT FitInside(const RECT& window, const RECT& screen);

// Places a top-level window at the top left (`right` false) or the top right (`right` true) of the
// frame's work area, below its menu and bars, then moved inside the screen. Without a frame the screen's
// corner serves.
void PlaceOnScreen(HWND window, bool right);

}  // namespace velto::plots
