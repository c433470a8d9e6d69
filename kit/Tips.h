// Hints (tool tips) for controls of dialogs and bars. A dialog adds its controls with its own window as
// the parent, answers the hint requests (TTN_NEEDTEXT) in its WM_NOTIFY handling, and removes them all
// with Remove when it closes. The controls of one parent share one tool tip window; a message hook of
// the interface thread hands the registered controls' mouse messages to their tool tip windows while
// any control is registered.
#pragma once

#include "platform/WinTypes.h"

class mvkTips {
 public:
  static void Add(HWND control, HWND parent);
  // Covers the control with a grid of hint areas of about the cell size (whole cells of its client
  // area, numbered down each column from 0); the control's window procedure passes the areas' hint
  // requests to the parent.
  static void AddGrid(HWND control, HWND parent, int left, int top, int right, int bottom);
  // Removes every control of the parent and destroys its tool tip window.
  static void Remove(HWND parent);
  static HWND FindByControl(HWND control);
  static HWND FindByParent(HWND parent);
  static HWND GetParentOfControl(HWND control);
  // The message hook and the window procedure of grid controls.
  static LRESULT MessageHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT DefWndProcForWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Whether the hook is installed; the number of registered controls.
  static bool IsHookInstalled();
  static int GetCount();
};
