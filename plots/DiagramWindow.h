// The window of a table diagram: the picture of a TableDiagram, kept in a back buffer of the window's
// size and redrawn when the window changes size. Keys: + and - zoom both axes in and out, the arrow keys
// move the view by one division, Home scales both axes to the data again, Tab makes the next column the
// current one, T switches the y commands between the current column alone and all columns, Y scales the
// current column's axis to its data, Ctrl+S saves the picture in a file, Ctrl+C (or Ctrl+Insert) puts it
// on the clipboard. The mouse wheel zooms; a rectangle dragged with the left button zooms into it, one
// dragged with the right button zooms out so that the present view fills it; with Shift the rectangle
// acts on x alone, with Ctrl on y alone. Message 6046 draws the picture into another device context
// (picture export).
#pragma once

#include "platform/WinTypes.h"

#include <memory>
#include <string>

class Table;
class kvstring;

namespace velto::plots {

class TableDiagram;

class DiagramWindow {
 public:
  // A window owned by `owner` showing a diagram of a copy of the table (all its columns).
  static DiagramWindow* Open(HWND owner, const Table& table, const std::string& title);
  // A window of an empty diagram of n columns (names as given), for records appended during a run.
  static DiagramWindow* OpenEmpty(HWND owner, int n, const kvstring* names, const std::string& title);
  // The window object of a window, or null.
  static DiagramWindow* Of(HWND window);

  HWND window() const { return window_; }
  TableDiagram& diagram() { return *diagram_; }
  // Appends a record (element 0 the x value) and shows it.
  void Add(const double* record, int count);
  // Draws the whole picture again and shows it.
  void Redraw();
  // Writes the picture (format by the file's extension) at the given size in pixels.
  bool SavePicture(const std::string& path, int width, int height, bool whiteBackground = false);

  ~DiagramWindow();

 private:
  DiagramWindow() = default;
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static HWND Create(HWND owner, const std::string& title, DiagramWindow* self);
  void Resize();
  HDC Surface();
  void Show();
  void AttachSurface();

  HWND window_ = nullptr;
  std::unique_ptr<TableDiagram> diagram_;
  HDC buffer_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  void* oldBitmap_ = nullptr;
  int width_ = 0, height_ = 0;
  bool dragging_ = false;
  bool dragOut_ = false;  // the right button: zoom out into the band
  int dragKeys_ = 0;      // MK_SHIFT or MK_CONTROL held when the band began
  int dragX_ = 0, dragY_ = 0;
};

}  // namespace velto::plots
