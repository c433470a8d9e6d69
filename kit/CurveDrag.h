// A drag of curves from one monitor window to another: the copies of the source's tables travel with
// the drag until they are dropped on another monitor. At most one drag runs in the program; windows that
// show a cursor of their own ask TrackCursor first on WM_SETCURSOR and keep the drag's cursor when it
// answers true.
#pragma once

#include "expressions/Table.h"
#include "platform/WinTypes.h"

#include <functional>
#include <vector>

class CurveDrag {
 public:
  // Copy the active curve or all curves (2334, 2335); move them, the source giving them up (2336,
  // 2337). A negative command is a drag begun by a click with Ctrl (-2334) or Shift (-2336) held.
  enum { kCopyOne = 2334, kCopyAll = 2335, kMoveOne = 2336, kMoveAll = 2337 };

  // Copies the tables, keeps the source monitor's window and the command, loads the drag cursor (217
  // for copying, 218 for moving), ends a drag that is already running and becomes the running drag,
  // showing its cursor.
  CurveDrag(const std::vector<Table>& tables, HWND source, int command);
  // The running drag becomes none; the arrow cursor is shown.
  ~CurveDrag();
  CurveDrag(const CurveDrag&) = delete;
  CurveDrag& operator=(const CurveDrag&) = delete;

  // The running drag, or null.
  static CurveDrag* Running();
  // Deletes the running drag (nothing without one).
  static void End();
  // False without a running drag. A drag begun by a click lasts as long as its key (Ctrl for -2334,
  // Shift for -2336) and the left button are held: once either is let go the drag is deleted and the
  // answer is false. Otherwise the drag cursor is set and the answer is true.
  static bool TrackCursor();
  // The running drag dropped on a window: the monitor of the window (or of its parent, for the
  // picture) takes the copies (Receiver), and the drag is deleted. True without a running drag, on a
  // window that is no monitor and on the source itself (nothing changes); false when the target
  // refused the curves (their argument has another dimension than its plot's).
  static bool Drop(HWND window);
  // What a drop hands the curves to: installed by the monitor windows; it answers as Drop does.
  using Receiver = std::function<bool(HWND window, CurveDrag& drag)>;
  static Receiver& DropReceiver();

  const std::vector<Table>& Tables() const { return tables_; }
  HWND Source() const { return source_; }
  int Command() const { return command_; }
  // The source's data column of a curve picked alone (its monitor notes it; 0 otherwise).
  int column = 0;

 private:
  std::vector<Table> tables_;
  HWND source_ = nullptr;
  int command_ = 0;
  HCURSOR cursor_ = nullptr;
};
