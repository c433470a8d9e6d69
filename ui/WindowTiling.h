// Tiling of a parent window's child windows (those without an owner) inside its client area: stacked in
// horizontal strips, side by side in vertical strips, and from four windows on a grid as close to square
// as the area allows.
#pragma once

#include "platform/WinTypes.h"

#include <vector>

namespace velto::ui {

struct TileCell {
  int x = 0, y = 0, width = 0, height = 0;
};

// The cells of n windows (n >= 1) in a W × H area, in the order the windows are placed: strips across
// (stacked) or along (side by side) for up to three windows, the grid from four on. Empty when the
// area is too small for the grid (W·H / n below the minimum spacing product `minArea`).
std::vector<TileCell> StripCells(int width, int height, int n, bool stacked);
std::vector<TileCell> GridCells(int width, int height, int n, int minArea);

void TileStacked(HWND parent);
void TileSideBySide(HWND parent);
void TileGrid(HWND parent, int n, const HWND* windows);

}  // namespace velto::ui
