// The report list view: a click with the mouse tells the parent which cell it hit (NM_CLICK, and
// NM_DBLCLK for a double click), and the cell rectangles it reports lie where the click lands.
#include "platform/WinListView.h"
#include "platform/internal/QtBridge.h"
#include "tests/platform/WinTestSupport.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct ListClick {
  HWND from;
  UINT_PTR id;
  UINT code;
  int row, column;
  POINT at;
};
std::vector<ListClick> g_listClicks;
// Rows whose selection changed: the row and whether it is now selected.
std::vector<std::pair<int, bool>> g_listSelections;

LRESULT ListParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr->code == LVN_ITEMCHANGED) {
      const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
      g_listSelections.emplace_back(nm->iItem, (nm->uNewState & LVIS_SELECTED) != 0);
      return 0;
    }
    const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
    g_listClicks.push_back({nm->hdr.hwndFrom, nm->hdr.idFrom, nm->hdr.code, nm->iItem, nm->iSubItem, nm->ptAction});
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class ListViewClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegisterListViewClass();
    g_listClicks.clear();
    g_listSelections.clear();
    parent_ = CreateWindowEx(0, parentClass_.name(), "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    list_ = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 0, 0, 380, 260, parent_,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(130)), nullptr, nullptr);
    const int widths[3] = {70, 90, 110};
    for (int c = 0; c < 3; ++c) {
      std::string header = "c" + std::to_string(c);
      LVCOLUMN column{LVCF_TEXT | LVCF_WIDTH, LVCFMT_LEFT, widths[c], header.data(), 0, c};
      SendMessage(list_, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    for (int r = 0; r < 4; ++r) {
      std::string first = "r" + std::to_string(r);
      LVITEM item{LVIF_TEXT, r, 0, 0, 0, first.data(), 0, 0, 0};
      SendMessage(list_, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    ShowWindow(parent_, SW_SHOW);
    QApplication::processEvents();
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    velto::test::DrainQueue();
  }
  RECT Cell(int row, int column, int part = LVIR_LABEL) {
    RECT r{part, column, 0, 0};
    cellFound_ = SendMessage(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) != 0;
    return r;
  }
  // The list's viewport, where Qt takes the mouse, and a client point in its coordinates.
  QWidget* Viewport() { return static_cast<QAbstractScrollArea*>(platform::internal::WidgetOf(list_))->viewport(); }
  QPoint InViewport(POINT client) { return QPoint(client.x, client.y) - Viewport()->pos(); }

  velto::test::ScopedClass parentClass_{"ListClickParent", ListParentProc};
  HWND parent_ = nullptr, list_ = nullptr;
  bool cellFound_ = false;
};

TEST_F(ListViewClicks, TheCellRectanglesFollowTheColumnWidthsAndTheRows) {
  const RECT a = Cell(1, 0), b = Cell(1, 2), c = Cell(2, 2), row = Cell(1, 0, LVIR_BOUNDS);
  EXPECT_EQ(a.right - a.left, 70);
  EXPECT_EQ(b.left - a.left, 70 + 90);
  EXPECT_EQ(b.right - b.left, 110);
  EXPECT_EQ(c.top, b.bottom) << "rows follow one another";
  EXPECT_EQ(row.top, a.top);
  EXPECT_GE(row.right - row.left, 70 + 90 + 110) << "column 0's bounds are the whole row";
  Cell(4, 0);
  EXPECT_FALSE(cellFound_) << "no fifth row";
  Cell(0, 3);
  EXPECT_FALSE(cellFound_) << "no fourth column";
}

TEST_F(ListViewClicks, AClickNamesTheCellUnderThePointerAndADoubleClickIsReportedToo) {
  struct Case {
    int row, column;  // the cell clicked at its centre; row -1: below the rows, in column 1
    bool twice;
  };
  const Case cases[] = {{2, 1, false}, {0, 2, false}, {3, 0, true}, {-1, 1, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.row) + "," + std::to_string(k.column));
    g_listClicks.clear();
    POINT at{};
    if (k.row >= 0) {
      const RECT r = Cell(k.row, k.column);
      at = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    } else {
      const RECT last = Cell(3, k.column);
      at = POINT{(last.left + last.right) / 2, last.bottom + 40};
    }
    // A double click as the mouse makes it: a click, then a second press that is the double click.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, InViewport(at));
    if (k.twice) {
      QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, InViewport(at));
      QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, InViewport(at));
    }
    ASSERT_FALSE(g_listClicks.empty());
    const ListClick& click = g_listClicks.front();
    EXPECT_EQ(click.from, list_);
    EXPECT_EQ(click.id, 130u);
    EXPECT_EQ(click.code, NM_CLICK);
    EXPECT_EQ(click.row, k.row);
    EXPECT_EQ(click.column, k.column);
    EXPECT_EQ(click.at.x, at.x);
    EXPECT_EQ(click.at.y, at.y);
    ASSERT_EQ(g_listClicks.size(), k.twice ? 2u : 1u) << "one click, and the double click once more";
    if (k.twice) {
      EXPECT_EQ(g_listClicks.back().code, NM_DBLCLK);
      EXPECT_EQ(g_listClicks.back().row, k.row);
      EXPECT_EQ(g_listClicks.back().column, k.column);
    }
  }
  // The right button makes no click (it is told as a right click).
  g_listClicks.clear();
  const RECT r = Cell(1, 1);
  QTest::mouseClick(Viewport(), Qt::RightButton, Qt::NoModifier, InViewport(POINT{r.left + 5, r.top + 3}));
  for (const ListClick& c : g_listClicks) EXPECT_EQ(c.code, NM_RCLICK);
}

// A row that becomes selected or stops being so is told to the parent, by the user or the program; a
// right click names its row.
TEST_F(ListViewClicks, SelectionChangesAndRightClicksAreToldToTheParent) {
  const auto centre = [this](int row) {
    const RECT r = Cell(row, 0);
    return InViewport(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  };
  QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, centre(2));
  EXPECT_EQ(g_listSelections, (std::vector<std::pair<int, bool>>{{2, true}}));
  g_listSelections.clear();
  QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, centre(0));
  std::sort(g_listSelections.begin(), g_listSelections.end());
  EXPECT_EQ(g_listSelections, (std::vector<std::pair<int, bool>>{{0, true}, {2, false}}));
  g_listSelections.clear();
  LVITEM off{};
  off.stateMask = LVIS_SELECTED;
  SendMessage(list_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&off));
  EXPECT_EQ(g_listSelections, (std::vector<std::pair<int, bool>>{{0, false}}));

  g_listClicks.clear();
  QTest::mouseClick(Viewport(), Qt::RightButton, Qt::NoModifier, centre(3));
  ASSERT_EQ(g_listClicks.size(), 1u);
  EXPECT_EQ(g_listClicks[0].code, NM_RCLICK);
  EXPECT_EQ(g_listClicks[0].row, 3);
}

}  // namespace
