// A drag of curves from one monitor window to another (the monitors' curve picking): windows that show
// a cursor of their own ask TrackCursor first on WM_SETCURSOR and keep the drag's cursor when it answers
// true.
#pragma once

#include <functional>

class CurveDrag {
 public:
  // While a drag is under way: sets the drag cursor and answers true. A drag begun by a click with Ctrl
  // (or Shift) held lasts as long as that key and the left button are held: once either is let go the
  // drag ends here and the answer is false. False without a drag.
  static bool TrackCursor() { return Tracker() ? Tracker()() : false; }
  // What TrackCursor asks (installed by the monitor windows; none: no drag is ever under way).
  static std::function<bool()>& Tracker() {
    static std::function<bool()> tracker;
    return tracker;
  }
};
