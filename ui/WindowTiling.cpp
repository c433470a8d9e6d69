#include "ui/WindowTiling.h"

#include "platform/WinUser.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

namespace velto::ui {
namespace {

// The child windows of the parent without an owner, top of the z-order first.
std::vector<HWND> TileChildren(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (!GetWindow(c, GW_OWNER)) out.push_back(c);
  return out;
}

void TilePlace(const std::vector<HWND>& windows, const std::vector<TileCell>& cells) {
  for (std::size_t i = 0; i < windows.size() && i < cells.size(); ++i)
    SetWindowPos(windows[i], nullptr, cells[i].x, cells[i].y, cells[i].width, cells[i].height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE TileClientSize(HWND parent) {
  RECT r{};
  GetClientRect(parent, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

int TileMinArea() { return GetSystemMetrics(SM_CXMINSPACING) * GetSystemMetrics(SM_CYMINSPACING); }

void TileStrips(HWND parent, bool stacked) {
  const std::vector<HWND> windows = TileChildren(parent);
  if (windows.empty()) return;
  const int n = static_cast<int>(windows.size());
  if (n >= 4) {
    TileGrid(parent, n, windows.data());
    return;
  }
  const SIZE s = TileClientSize(parent);
  TilePlace(windows, StripCells(s.cx, s.cy, n, stacked));
}

}  // namespace

std::vector<TileCell> StripCells(int width, int height, int n, bool stacked) {
  std::vector<TileCell> cells;
  for (int i = 0; i < n; ++i) {
    if (stacked) cells.push_back({0, i * (height / n), width, height / n});
    else cells.push_back({i * (width / n), 0, width / n, height});
  }
  return cells;
}

std::vector<TileCell> GridCells(int width, int height, int n, int minArea) {
  std::vector<TileCell> cells;
  if (n <= 0 || width <= 0 || height <= 0) return cells;
  if (static_cast<long long>(width) * height / n < minArea) return cells;
  const bool landscape = width / height >= 1;
  const double s = std::sqrt(static_cast<double>(n));
  int rows = static_cast<int>(s), columns = rows;
  if (rows * rows != n) {
    const int lo = static_cast<int>(std::floor(s)), hi = static_cast<int>(std::ceil(s));
    rows = n - lo * lo < hi * hi - n ? lo : hi;
    columns = landscape ? rows + 1 : rows - 1;
    // Columns are taken away while cells are left over and added while windows are, until fewer than
    // two cells differ. For some counts (33, 39, 45 ...) the count swings between two values for ever:
    // then as many columns as the rows need.
    int d = rows * columns - n;
    bool positive = d > 0;
    bool settled = false;
    for (int pass = 0; pass < rows + 2 && !settled; ++pass) {
      d = rows * columns - n;
      settled = std::abs(d) < 2 || (std::abs(d) == 2 && (d > 0) != positive);
      if (settled) break;
      columns += d > 0 ? -1 : 1;
      positive = d > 0;
    }
    if (!settled) columns = (n + rows - 1) / rows;
    if (columns < 1) columns = 1;
    if (rows < 1) rows = 1;
  }
  const int cw = width / columns, ch = height / rows;
  int placed = 0;
  if (landscape) {
    for (int j = 0; j < columns && placed < n; ++j) {
      const bool last = j == columns - 1;
      const int inColumn = last ? n - placed : std::min(rows, n - placed);
      const int cellHeight = last ? height / inColumn : ch;
      const int cellWidth = last ? width - j * cw : cw;
      for (int i = 0; i < inColumn; ++i, ++placed) {
        const int h = i == inColumn - 1 ? height - i * cellHeight : cellHeight;
        cells.push_back({j * cw, i * cellHeight, cellWidth, h});
      }
    }
  } else {
    for (int i = 0; i < rows && placed < n; ++i) {
      const bool last = i == rows - 1;
      const int inRow = last ? n - placed : std::min(columns, n - placed);
      const int cellWidth = last ? width / inRow : cw;
      const int cellHeight = last ? height - i * ch : ch;
      for (int j = 0; j < inRow; ++j, ++placed) {
        const int w = j == inRow - 1 ? width - j * cellWidth : cellWidth;
        cells.push_back({j * cellWidth, i * ch, w, cellHeight});
      }
    }
  }
  return cells;
}

void TileStacked(HWND parent) { TileStrips(parent, true); }

void TileSideBySide(HWND parent) { TileStrips(parent, false); }

void TileGrid(HWND parent, int n, const HWND* windows) {
  if (!windows || n <= 0) return;
  const SIZE s = TileClientSize(parent);
  TilePlace(std::vector<HWND>(windows, windows + n), GridCells(s.cx, s.cy, n, TileMinArea()));
}

}  // namespace velto::ui
