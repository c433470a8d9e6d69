// Tiling a parent's windows: the cells against the strip and grid rules worked out by hand for the
// counts that exercise them (strips of up to three, grids landscape and portrait, the column refinement,
// a leftover column or row), and counts whose refinement would swing for ever.
#include "ui/WindowTiling.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using velto::ui::GridCells;
using velto::ui::StripCells;
using velto::ui::TileCell;

bool SameCells(const std::vector<TileCell>& got, const std::vector<TileCell>& want) {
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i].x != want[i].x || got[i].y != want[i].y || got[i].width != want[i].width || got[i].height != want[i].height)
      return false;
  return true;
}

std::string Describe(const std::vector<TileCell>& cells) {
  std::string s;
  for (const TileCell& c : cells)
    s += "(" + std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
         std::to_string(c.height) + ") ";
  return s;
}

TEST(WindowTiling, CellsFollowTheStripAndGridRules) {
  struct Case {
    const char* what;
    std::vector<TileCell> got;
    std::vector<TileCell> want;
  };
  const Case cases[] = {
      // Two side by side in 301 px: 150 each, the last pixel column empty.
      {"2 side by side", StripCells(301, 100, 2, false), {{0, 0, 150, 100}, {150, 0, 150, 100}}},
      {"3 stacked", StripCells(100, 301, 3, true), {{0, 0, 100, 100}, {0, 100, 100, 100}, {0, 200, 100, 100}}},
      // 5, landscape: 2 rows, 3 columns; the last column one window of the full height.
      {"5 landscape", GridCells(600, 400, 5, 0),
       {{0, 0, 200, 200}, {0, 200, 200, 200}, {200, 0, 200, 200}, {200, 200, 200, 200}, {400, 0, 200, 400}}},
      // 7, landscape: rows 3, columns 4 → 3 → 2; the first column three windows (the last reaching the
      // bottom), the last column the four left over, H/4 each.
      {"7 landscape", GridCells(600, 400, 7, 0),
       {{0, 0, 300, 133}, {0, 133, 300, 133}, {0, 266, 300, 134},
        {300, 0, 300, 100}, {300, 100, 300, 100}, {300, 200, 300, 100}, {300, 300, 300, 100}}},
      {"9", GridCells(600, 600, 9, 0),
       {{0, 0, 200, 200}, {0, 200, 200, 200}, {0, 400, 200, 200}, {200, 0, 200, 200}, {200, 200, 200, 200},
        {200, 400, 200, 200}, {400, 0, 200, 200}, {400, 200, 200, 200}, {400, 400, 200, 200}}},
      // 5, portrait: 2 rows, columns 1 → 2; the last row the three left over, W/3 each, the last cell to
      // the right edge.
      {"5 portrait", GridCells(400, 600, 5, 0),
       {{0, 0, 200, 300}, {200, 0, 200, 300}, {0, 300, 133, 300}, {133, 300, 133, 300}, {266, 300, 134, 300}}},
      // Too small for the minimum spacing: nothing moves.
      {"too small", GridCells(100, 100, 5, 2001), {}},
  };
  for (const Case& c : cases) EXPECT_TRUE(SameCells(c.got, c.want)) << c.what << ": " << Describe(c.got);
}

TEST(WindowTiling, CountsWhoseRefinementSwingsStillGetACellEachInsideTheArea) {
  for (const int n : {33, 39, 45, 50, 101}) {
    for (const bool landscape : {true, false}) {
      const int w = landscape ? 1200 : 700, h = landscape ? 700 : 1200;
      const std::vector<TileCell> cells = GridCells(w, h, n, 0);
      ASSERT_EQ(cells.size(), static_cast<std::size_t>(n)) << n;
      long long area = 0;
      for (const TileCell& c : cells) {
        EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.width > 0 && c.height > 0 && c.x + c.width <= w && c.y + c.height <= h)
            << n << ": " << Describe({c});
        area += static_cast<long long>(c.width) * c.height;
      }
      // The cells cover the area without overlapping: their areas add up to it.
      EXPECT_EQ(area, static_cast<long long>(w) * h) << n << (landscape ? " landscape" : " portrait");
    }
  }
}

}  // namespace
