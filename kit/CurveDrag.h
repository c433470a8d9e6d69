// A drag of curves from one monitor window to another.
#pragma once

class CurveDrag {
 public:
  // While a drag is under way: sets the drag cursor for the window under the pointer and answers true.
  // No monitor window starts a drag yet, so no drag is ever under way.
  static bool TrackCursor() { return false; }
};
