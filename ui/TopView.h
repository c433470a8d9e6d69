// The top view of a project view: a second, smaller view of the same scene in a pane on the left of the
// picture, seen from above the main view (its picture's vertical is the main view's depth axis) and as
// wide as the main view shows, centred on the main view's target and turned with it. A caption strip
// sits above the pane and a narrow splitter at its right edge, which the user drags to make the pane
// wider or narrower. The pane, the caption strip and the splitter are child windows of the view's
// frame lying over the picture.
#pragma once

#include "platform/WinTypes.h"

#include <memory>

namespace velto::render {
class Display3D;
}

namespace velto::ui {

class BenchWindow;

class TopView {
 public:
  // The windows and the view, the pane a fifth of the picture's width; null when the windows cannot
  // be made (after a program error).
  static std::unique_ptr<TopView> Create(BenchWindow& main);
  ~TopView();
  TopView(const TopView&) = delete;
  TopView& operator=(const TopView&) = delete;

  velto::render::Display3D& GetDisplay() { return *display_; }
  HWND GetPane() const { return pane_; }
  HWND GetTitle() const { return title_; }
  HWND GetSplitter() const { return splitter_; }
  // The splitter's left edge in the picture (the pane's width).
  int GetSplitterX() const { return splitX_; }
  // Puts the splitter's left edge at x (the pane and its caption strip that wide), at the picture's
  // top; the picture's rectangle is the main view's.
  void Place(int x);
  // The main view's picture changed its size: the splitter keeps its place as a share of the picture's
  // width; false when it would come within two frame widths of the left edge (the top view must go).
  bool FollowResize(int oldWidth);
  // Draws the scene from the main view's target, orientation and extents.
  void Draw();
  // Takes the main view's objects and display settings anew.
  void TakeScene();
  // The colour of the splitter's and caption's lines against a background: the first of the program's
  // table colours (from 0 when colour 1 is the background, else from 1) that differs from it by 50 or
  // more in some component; the background's inverse when none does.
  static COLORREF LineColour(COLORREF background);

 private:
  explicit TopView(BenchWindow& main);

  BenchWindow& main_;
  HWND pane_ = nullptr;
  HWND title_ = nullptr;
  HWND splitter_ = nullptr;
  int splitX_ = 0;
  std::unique_ptr<velto::render::Display3D> display_;
};

}  // namespace velto::ui
