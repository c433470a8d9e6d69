// Owner-drawn menu items: measured and drawn by the menu's owner window, chosen like other items.
#include "platform/WinGdi.h"
#include "platform/internal/QtBridge.h"
#include "tests/platform/WinTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidgetAction>

#include <vector>

namespace {

using velto::test::ScopedClass;

constexpr ULONG_PTR kItemData = 0x5151;

struct Seen {
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  bool dcDrawable = false;
} g_seen;

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MEASUREITEM && wParam == 0) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    g_seen.measured.push_back(*mi);
    if (mi->itemData == kItemData) {
      mi->itemWidth = 120;
      mi->itemHeight = 30;
    }
    return TRUE;
  }
  if (message == WM_DRAWITEM && wParam == 0) {
    const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    g_seen.drawn.push_back(*di);
    // Red when selected, else green; a blue square in the corner.
    HBRUSH fill = CreateSolidBrush((di->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 255, 0));
    FillRect(di->hDC, &di->rcItem, fill);
    DeleteObject(fill);
    HBRUSH corner = CreateSolidBrush(RGB(0, 0, 255));
    const RECT c{0, 0, 10, 10};
    FillRect(di->hDC, &c, corner);
    DeleteObject(corner);
    g_seen.dcDrawable = GetPixel(di->hDC, 5, 5) == RGB(0, 0, 255);
    return TRUE;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class OwnerDrawnMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = Seen{};
    top_ = CreateWindowEx(0, owner_.name(), "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top_);
    menu_ = CreateMenu();
    popup_ = CreatePopupMenu();
    AppendMenu(popup_, MF_OWNERDRAW, 501, reinterpret_cast<LPCSTR>(kItemData));
    AppendMenu(popup_, MF_STRING, 502, "plain");
    AppendMenu(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(popup_), "File");
    SetMenu(top_, menu_);
    DrawMenuBar(top_);
  }
  void TearDown() override {
    if (qmenu_) qmenu_->hide();
    if (IsWindow(top_)) DestroyWindow(top_);
    velto::test::DrainQueue();
  }

  // Opens the popup as a click on the bar would; the owner-drawn item's widget.
  QWidget* OpenItem() {
    QWidget* frame = platform::internal::WidgetOf(top_);
    auto* bar = frame ? frame->findChild<QMenuBar*>() : nullptr;
    if (!bar || bar->actions().isEmpty()) return nullptr;
    qmenu_ = bar->actions()[0]->menu();
    if (!qmenu_) return nullptr;
    qmenu_->popup(QPoint(0, 0));
    auto* wa = qobject_cast<QWidgetAction*>(qmenu_->actions().value(0));
    return wa ? wa->defaultWidget() : nullptr;
  }

  static void Click(QWidget* w) {
    const QPoint p(20, 10);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }

  ScopedClass owner_{"OwnerDrawMenuOwner", OwnerProc};
  HWND top_ = nullptr;
  HMENU menu_ = nullptr;
  HMENU popup_ = nullptr;
  QMenu* qmenu_ = nullptr;
};

TEST_F(OwnerDrawnMenu, TheOwnerMeasuresAndDrawsTheItem) {
  EXPECT_EQ(platform::GetMenuItemData(menu_, 501, MF_BYCOMMAND), kItemData);
  EXPECT_EQ(platform::GetMenuItemData(popup_, 1, MF_BYPOSITION), 0u);
  QWidget* item = OpenItem();
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(g_seen.measured.size(), 1u) << "only the owner-drawn item is measured";
  EXPECT_EQ(g_seen.measured[0].CtlType, ODT_MENU);
  EXPECT_EQ(g_seen.measured[0].itemID, 501u);
  EXPECT_EQ(g_seen.measured[0].itemData, kItemData);
  EXPECT_EQ(item->sizeHint(), QSize(120, 30));
  // The item spans the popup's width, as the plain items do.
  EXPECT_EQ(item->width(), qmenu_->actionGeometry(qmenu_->actions()[1]).width());
  EXPECT_GE(item->width(), 120);
  EXPECT_EQ(item->height(), 30);
  item->resize(item->sizeHint());
  const QImage picture = item->grab().toImage();
  ASSERT_FALSE(g_seen.drawn.empty());
  const DRAWITEMSTRUCT& di = g_seen.drawn.back();
  EXPECT_EQ(di.CtlType, ODT_MENU);
  EXPECT_EQ(di.itemID, 501u);
  EXPECT_EQ(di.itemData, kItemData);
  EXPECT_EQ(di.hwndItem, reinterpret_cast<HWND>(popup_));
  EXPECT_EQ(di.rcItem.right - di.rcItem.left, 120);
  EXPECT_EQ(di.rcItem.bottom - di.rcItem.top, 30);
  EXPECT_FALSE(di.itemState & ODS_GRAYED);
  EXPECT_TRUE(g_seen.dcDrawable);
  // What the owner drew is what the menu shows.
  EXPECT_EQ(picture.pixelColor(5, 5), QColor(0, 0, 255));
  const QColor body = picture.pixelColor(60, 20);
  EXPECT_TRUE(body == QColor(0, 255, 0) || body == QColor(255, 0, 0));
}

TEST_F(OwnerDrawnMenu, ChoosingTheItemSendsItsCommandUnlessItIsGreyed) {
  QWidget* item = OpenItem();
  ASSERT_NE(item, nullptr);
  Click(item);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, top_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(msg.wParam), 501);
  EXPECT_FALSE(qmenu_->isVisible()) << "the choice closes the popup";
  // The release of the press that opened the popup (no press on the item, no drag) chooses nothing.
  item = OpenItem();
  ASSERT_NE(item, nullptr);
  QMouseEvent release(QEvent::MouseButtonRelease, QPoint(5, 5), QCursor::pos(), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(item, &release);
  EXPECT_FALSE(PeekMessage(&msg, top_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  // Enter on the item chooses it too.
  item = OpenItem();
  ASSERT_NE(item, nullptr);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(item, &enter);
  ASSERT_TRUE(PeekMessage(&msg, top_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(msg.wParam), 501);

  EnableMenuItem(popup_, 501, MF_BYCOMMAND | MF_GRAYED);
  item = OpenItem();
  ASSERT_NE(item, nullptr);
  item->grab();
  ASSERT_FALSE(g_seen.drawn.empty());
  EXPECT_TRUE(g_seen.drawn.back().itemState & ODS_GRAYED);
  Click(item);
  EXPECT_FALSE(PeekMessage(&msg, top_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
}

}  // namespace
