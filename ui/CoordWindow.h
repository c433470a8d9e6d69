// The coordinate-system window of a project view: a small square 3-D display in the top right corner of
// the picture that draws the world axes (a node at the origin, in the program's "Coord" colour) turned
// as the view is turned. A double click on it levels the view to its nearest world axes. The axes
// model is one for the program, made with the first window and deleted with the last.
#pragma once

#include "kvcore/matrix.h"
#include "platform/WinTypes.h"

#include <memory>

namespace velto::render {
class Display3D;
}

namespace velto::ui {

class BenchWindow;
class ViewConsole;

class CoordWindow {
 public:
  static constexpr int kSize = 77;
  // The window and its display (shown); null when the window cannot be made (after a program error).
  static std::unique_ptr<CoordWindow> Create(BenchWindow& view);
  ~CoordWindow();
  CoordWindow(const CoordWindow&) = delete;
  CoordWindow& operator=(const CoordWindow&) = delete;

  HWND GetWindow() const { return window_; }
  velto::render::Display3D& GetDisplay() { return *display_; }
  bool IsVisible() const;
  // Shown when hidden, hidden when shown.
  void ToggleVisible();
  // At the top right corner of the view's picture.
  void Place();
  // Draws the axes as the view is turned now, in the present "Coord" colour; nothing when neither the
  // turn, the colour nor the window changed since the last drawing (unless forced).
  void Draw(bool force = false);
  // A double click: the view levels itself to its nearest world axes.
  void OnDoubleClick();
  // A right click shows the view's console when it has none or a hidden one.
  void OnRightClick();
  // The cursor entering the window while the view's tool bar rotates (mode 3) or shifts (mode 4): the
  // tool bar's mode goes back to none and a rotation or shift pad stands at the window's top right.
  void OnSetCursor();
  // Takes away the pad it holds (the cursor went back over the picture, the view moved or was laid out).
  void DestroyPads();
  ViewConsole* GetPad() const { return pad_.get(); }
  // The number of windows alive (the axes model lives while there is one).
  static int Count();
  // Whether the axes model the windows share exists (from the first window until the last one goes).
  static bool HasAxesModel();

 private:
  explicit CoordWindow(BenchWindow& view);

  BenchWindow& view_;
  HWND window_ = nullptr;
  std::unique_ptr<velto::render::Display3D> display_;
  bool drawn_ = false;
  matrix drawnTurn_;
  COLORREF drawnColour_ = 0;
  std::unique_ptr<ViewConsole> pad_;
};

}  // namespace velto::ui
