// The tree view control: items found by their handles, branches built when they are first opened (by
// the program and by the user's keys), selection and double-click notifications, tips, pictures from an
// image list; and the list view's data words, pictures and selected rows.
#include "platform/WinGdi.h"
#include "platform/WinListView.h"
#include "platform/WinTreeView.h"
#include "platform/internal/ImageLists.h"
#include "platform/internal/QtBridge.h"
#include "tests/platform/WinTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QHelpEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct TreeNote {
  UINT code;
  UINT action;
  HTREEITEM item;
  UINT state;  // itemNew's state as the tree reports it
  LPARAM param;
};
std::vector<TreeNote> g_treeNotes;
// The branch builder: an item with data 100 + k gets children 10 k + 1 .. 10 k + 2 when it opens.
bool g_buildChildren = true;
LRESULT g_refuseOpening = 0;
LRESULT g_answerDouble = 0;
std::string g_tip;

HTREEITEM AddItem(HWND tree, HTREEITEM parent, const char* text, LPARAM param, int children, HTREEITEM after = TVI_LAST) {
  TVINSERTSTRUCT in{};
  in.hParent = parent;
  in.hInsertAfter = after;
  in.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
  in.item.pszText = const_cast<char*>(text);
  in.item.lParam = param;
  in.item.cChildren = children;
  return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
}

LRESULT TreeParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_NOTIFY) return DefWindowProc(hwnd, message, wParam, lParam);
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr->code == TVN_GETINFOTIP) {
    auto* tip = reinterpret_cast<NMTVGETINFOTIP*>(lParam);
    g_treeNotes.push_back({hdr->code, 0, tip->hItem, 0, tip->lParam});
    std::snprintf(tip->pszText, static_cast<std::size_t>(tip->cchTextMax), "%s", g_tip.c_str());
    return 0;
  }
  if (hdr->code == NM_DBLCLK || hdr->code == NM_CLICK) {
    g_treeNotes.push_back({hdr->code, 0, nullptr, 0, 0});
    return hdr->code == NM_DBLCLK ? g_answerDouble : 0;
  }
  const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
  g_treeNotes.push_back({hdr->code, nm->action, nm->itemNew.hItem, nm->itemNew.state, nm->itemNew.lParam});
  if (hdr->code == TVN_ITEMEXPANDING && nm->action == TVE_EXPAND) {
    if (g_refuseOpening) return g_refuseOpening;
    if (g_buildChildren && !(nm->itemNew.state & TVIS_EXPANDED)) {
      const LPARAM k = nm->itemNew.lParam - 100;
      AddItem(hdr->hwndFrom, nm->itemNew.hItem, "first", 10 * k + 1, 0);
      AddItem(hdr->hwndFrom, nm->itemNew.hItem, "second", 10 * k + 2, 0);
    }
  }
  return 0;
}

class TreeViewControl : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegisterTreeViewClass();
    g_treeNotes.clear();
    g_buildChildren = true;
    g_refuseOpening = 0;
    g_answerDouble = 0;
    parent_ = CreateWindowEx(0, parentClass_.name(), "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    tree_ = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_INFOTIP, 0, 0,
                           380, 260, parent_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(100)), nullptr, nullptr);
    ShowWindow(parent_, SW_SHOW);
    QApplication::processEvents();
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    velto::test::DrainQueue();
  }
  HTREEITEM Next(UINT how, HTREEITEM from = nullptr) {
    return reinterpret_cast<HTREEITEM>(SendMessage(tree_, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
  }
  bool Read(HTREEITEM item, TVITEM* out, char* text = nullptr, int max = 0) {
    *out = TVITEM{};
    out->mask = TVIF_HANDLE | TVIF_PARAM | TVIF_CHILDREN | TVIF_STATE | (text ? TVIF_TEXT : 0u);
    out->hItem = item;
    out->stateMask = 0xFFFF;
    out->pszText = text;
    out->cchTextMax = max;
    return SendMessage(tree_, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(out)) != 0;
  }
  LPARAM ParamOf(HTREEITEM item) {
    TVITEM it;
    return Read(item, &it) ? it.lParam : -1;
  }
  std::vector<UINT> Codes() {
    std::vector<UINT> codes;
    for (const auto& n : g_treeNotes) codes.push_back(n.code);
    return codes;
  }
  QAbstractScrollArea* View() { return static_cast<QAbstractScrollArea*>(platform::internal::WidgetOf(tree_)); }
  QPoint Centre(HTREEITEM item) {
    RECT r{};
    TreeView_SetRectItem(&r, item);
    EXPECT_TRUE(SendMessage(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) - View()->viewport()->pos();
  }

  velto::test::ScopedClass parentClass_{"TreeViewParent", TreeParentProc};
  HWND parent_ = nullptr, tree_ = nullptr;
};

TEST_F(TreeViewControl, ItemsAreFoundByTheirHandlesAndADeletedHandleIsRefused) {
  HTREEITEM a = AddItem(tree_, TVI_ROOT, "a", 1, 0);
  HTREEITEM c = AddItem(tree_, TVI_ROOT, "c", 3, 0);
  HTREEITEM b = AddItem(tree_, TVI_ROOT, "b", 2, 0, a);  // after a
  HTREEITEM first = AddItem(tree_, TVI_ROOT, "z", 0, 0, TVI_FIRST);
  HTREEITEM child = AddItem(tree_, b, "\xc2\xe0\xeb", 21, 0);  // a Cyrillic text, code page 1251
  ASSERT_TRUE(a && b && c && first && child);
  EXPECT_EQ(SendMessage(tree_, TVM_GETCOUNT, 0, 0), 5);
  // Siblings in the order asked for, and the relations between them.
  EXPECT_EQ(Next(TVGN_ROOT), first);
  EXPECT_EQ(Next(TVGN_NEXT, first), a);
  EXPECT_EQ(Next(TVGN_NEXT, a), b);
  EXPECT_EQ(Next(TVGN_NEXT, b), c);
  EXPECT_EQ(Next(TVGN_NEXT, c), nullptr);
  EXPECT_EQ(Next(TVGN_PREVIOUS, a), first);
  EXPECT_EQ(Next(TVGN_PREVIOUS, first), nullptr);
  EXPECT_EQ(Next(TVGN_CHILD, b), child);
  EXPECT_EQ(Next(TVGN_CHILD, a), nullptr);
  EXPECT_EQ(Next(TVGN_PARENT, child), b);
  EXPECT_EQ(Next(TVGN_PARENT, b), nullptr);
  char text[8];
  TVITEM it;
  ASSERT_TRUE(Read(child, &it, text, sizeof text));
  EXPECT_STREQ(text, "\xc2\xe0\xeb");
  EXPECT_EQ(it.lParam, 21);
  ASSERT_TRUE(Read(b, &it));
  EXPECT_EQ(it.cChildren, 1);  // it has a child
  ASSERT_TRUE(Read(a, &it));
  EXPECT_EQ(it.cChildren, 0);
  // A text longer than the buffer is cut.
  char small[3];
  ASSERT_TRUE(Read(child, &it, small, sizeof small));
  EXPECT_STREQ(small, "\xc2\xe0");
  // Changing an item's fields, bold among them.
  TVITEM change{};
  change.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  change.hItem = a;
  change.lParam = 11;
  change.state = TVIS_BOLD;
  change.stateMask = TVIS_BOLD;
  ASSERT_TRUE(SendMessage(tree_, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&change)));
  ASSERT_TRUE(Read(a, &it));
  EXPECT_EQ(it.lParam, 11);
  EXPECT_TRUE(it.state & TVIS_BOLD);
  // Deleting a branch takes its children; their handles are refused afterwards.
  EXPECT_TRUE(SendMessage(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b)));
  EXPECT_EQ(SendMessage(tree_, TVM_GETCOUNT, 0, 0), 3);
  EXPECT_FALSE(Read(b, &it));
  EXPECT_FALSE(Read(child, &it));
  EXPECT_EQ(AddItem(tree_, child, "orphan", 0, 0), nullptr);
  EXPECT_EQ(Next(TVGN_NEXT, a), c);
  SendMessage(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  EXPECT_EQ(SendMessage(tree_, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Next(TVGN_ROOT), nullptr);
}

TEST_F(TreeViewControl, ABranchIsBuiltWhenItFirstOpensAndAgainAfterACollapseThatResetsIt) {
  HTREEITEM branch = AddItem(tree_, TVI_ROOT, "branch", 101, 1);
  TVITEM it;
  ASSERT_TRUE(Read(branch, &it));
  EXPECT_EQ(it.cChildren, 1);  // a button before it has children
  EXPECT_EQ(Next(TVGN_CHILD, branch), nullptr);

  ASSERT_TRUE(SendMessage(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(branch)));
  ASSERT_EQ(g_treeNotes.size(), 2u);
  EXPECT_EQ(g_treeNotes[0].code, TVN_ITEMEXPANDING);
  EXPECT_EQ(g_treeNotes[0].action, TVE_EXPAND);
  EXPECT_EQ(g_treeNotes[0].item, branch);
  EXPECT_EQ(g_treeNotes[0].param, 101);
  EXPECT_FALSE(g_treeNotes[0].state & TVIS_EXPANDED);  // asked before it opens
  EXPECT_EQ(g_treeNotes[1].code, TVN_ITEMEXPANDED);
  EXPECT_TRUE(g_treeNotes[1].state & TVIS_EXPANDED);
  EXPECT_EQ(ParamOf(Next(TVGN_CHILD, branch)), 11);
  EXPECT_EQ(ParamOf(Next(TVGN_NEXT, Next(TVGN_CHILD, branch))), 12);
  EXPECT_TRUE(platform::internal::WidgetOf(tree_) != nullptr);

  // Closed and opened again by the program: opened once, so no new notification and no new children.
  g_treeNotes.clear();
  SendMessage(tree_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(branch));
  ASSERT_TRUE(Read(branch, &it));
  EXPECT_FALSE(it.state & TVIS_EXPANDED);
  SendMessage(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(branch));
  EXPECT_TRUE(g_treeNotes.empty());
  EXPECT_EQ(SendMessage(tree_, TVM_GETCOUNT, 0, 0), 3);

  // A collapse that resets removes the children but keeps the button; the next opening builds anew.
  SendMessage(tree_, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(branch));
  EXPECT_EQ(SendMessage(tree_, TVM_GETCOUNT, 0, 0), 1);
  ASSERT_TRUE(Read(branch, &it));
  EXPECT_EQ(it.cChildren, 1);
  EXPECT_FALSE(it.state & (TVIS_EXPANDED | TVIS_EXPANDEDONCE));
  SendMessage(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(branch));
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_EQ(SendMessage(tree_, TVM_GETCOUNT, 0, 0), 3);

  // A parent that refuses the opening keeps the item closed.
  HTREEITEM other = AddItem(tree_, TVI_ROOT, "other", 102, 1);
  g_refuseOpening = 1;
  g_treeNotes.clear();
  EXPECT_FALSE(SendMessage(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(other)));
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING}));
  ASSERT_TRUE(Read(other, &it));
  EXPECT_FALSE(it.state & TVIS_EXPANDED);
}

TEST_F(TreeViewControl, TheUsersKeysAndClicksOpenBranchesAndSelectItems) {
  HTREEITEM one = AddItem(tree_, TVI_ROOT, "one", 101, 1);
  HTREEITEM two = AddItem(tree_, TVI_ROOT, "two", 102, 1);
  QWidget* viewport = View()->viewport();
  // A click selects (TVC_BYMOUSE), then NM_CLICK.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, Centre(two));
  ASSERT_GE(g_treeNotes.size(), 2u);
  EXPECT_EQ(g_treeNotes[0].code, TVN_SELCHANGED);
  EXPECT_EQ(g_treeNotes[0].action, TVC_BYMOUSE);
  EXPECT_EQ(g_treeNotes[0].item, two);
  EXPECT_TRUE(g_treeNotes[0].state & TVIS_SELECTED);
  EXPECT_EQ(g_treeNotes.back().code, NM_CLICK);
  EXPECT_EQ(Next(TVGN_CARET), two);

  // The right arrow opens the selected branch as the user's own opening: built on the way.
  g_treeNotes.clear();
  View()->setFocus();
  QTest::keyClick(View(), Qt::Key_Right);
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_EQ(ParamOf(Next(TVGN_CHILD, two)), 21);
  // The left arrow closes it, notified as well (the user's closings always are).
  g_treeNotes.clear();
  QTest::keyClick(View(), Qt::Key_Left);
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  EXPECT_EQ(g_treeNotes[0].action, TVE_COLLAPSE);
  // The down arrow moves the selection (TVC_BYKEYBOARD).
  g_treeNotes.clear();
  QTest::keyClick(View(), Qt::Key_Up);
  ASSERT_EQ(Codes(), (std::vector<UINT>{TVN_SELCHANGED}));
  EXPECT_EQ(g_treeNotes[0].action, TVC_BYKEYBOARD);
  EXPECT_EQ(g_treeNotes[0].item, one);

  // A double click tells NM_DBLCLK; unanswered it opens the branch, answered it does not.
  g_treeNotes.clear();
  g_answerDouble = 1;
  QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, Centre(one));
  EXPECT_EQ(Codes().back(), NM_DBLCLK);
  TVITEM it;
  ASSERT_TRUE(Read(one, &it));
  EXPECT_FALSE(it.state & TVIS_EXPANDED);
  g_answerDouble = 0;
  QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, Centre(one));
  ASSERT_TRUE(Read(one, &it));
  EXPECT_TRUE(it.state & TVIS_EXPANDED);
  EXPECT_EQ(ParamOf(Next(TVGN_CHILD, one)), 11);

  // The program's selection notifies too, as TVC_UNKNOWN; selecting nothing clears it.
  g_treeNotes.clear();
  HTREEITEM leaf = Next(TVGN_NEXT, Next(TVGN_CHILD, one));
  EXPECT_TRUE(SendMessage(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(leaf)));
  ASSERT_EQ(Codes(), (std::vector<UINT>{TVN_SELCHANGED}));
  EXPECT_EQ(g_treeNotes[0].action, TVC_UNKNOWN);
  EXPECT_EQ(g_treeNotes[0].param, 12);
  EXPECT_EQ(Next(TVGN_CARET), leaf);
  EXPECT_TRUE(SendMessage(tree_, TVM_SELECTITEM, TVGN_CARET, 0));
  EXPECT_EQ(Next(TVGN_CARET), nullptr);
}

TEST_F(TreeViewControl, TheTipIsAskedOfTheParentAndAnEmptyTipShowsNothing) {
  HTREEITEM item = AddItem(tree_, TVI_ROOT, "item", 7, 0);
  QWidget* viewport = View()->viewport();
  const QPoint at = Centre(item);
  g_tip = "a remark";
  QHelpEvent ask(QEvent::ToolTip, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &ask);
  ASSERT_EQ(Codes(), (std::vector<UINT>{TVN_GETINFOTIP}));
  EXPECT_EQ(g_treeNotes[0].item, item);
  EXPECT_EQ(g_treeNotes[0].param, 7);
  EXPECT_EQ(QToolTip::text(), QString("a remark"));
  g_tip.clear();
  QHelpEvent again(QEvent::ToolTip, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &again);
  QTest::qWait(700);  // a tip goes after the toolkit's short delay
  EXPECT_FALSE(QToolTip::isVisible());
}

// A strip of three 16 x 16 pictures: red, green, and blue with a magenta mask corner.
HBITMAP MakeStrip() {
  std::vector<std::uint32_t> pixels(48 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 48; ++x) {
      std::uint32_t c = x < 16 ? 0xFFFF0000u : x < 32 ? 0xFF00FF00u : 0xFF0000FFu;
      if (x >= 32 && x < 36 && y < 4) c = 0xFFFF00FFu;
      pixels[static_cast<std::size_t>(y * 48 + x)] = c;
    }
  return platform::CreateBitmapFromPixels(48, 16, pixels.data(), 48 * 4);
}

TEST_F(TreeViewControl, ItemPicturesComeFromTheImageListAndAreDrawnBesideTheText) {
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 4);
  ASSERT_NE(images, nullptr);
  HBITMAP strip = MakeStrip();
  EXPECT_EQ(ImageList_AddMasked(images, strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_Add(images, strip, nullptr), 3);  // the second strip follows the first
  EXPECT_EQ(ImageList_GetImageCount(images), 6);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  const QImage masked = platform::internal::ImageListIcon(images, 2).pixmap(16, 16).toImage();
  EXPECT_EQ(qAlpha(masked.pixel(1, 1)), 0);  // the mask colour is clear
  EXPECT_EQ(masked.pixel(8, 8), 0xFF0000FFu);
  EXPECT_TRUE(platform::internal::ImageListIcon(images, 6).isNull());

  TVINSERTSTRUCT in{};
  in.hParent = TVI_ROOT;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_IMAGE;
  in.item.pszText = const_cast<char*>("green");
  in.item.iImage = 1;
  auto item = reinterpret_cast<HTREEITEM>(SendMessage(tree_, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
  EXPECT_EQ(SendMessage(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images)), 0);
  QApplication::processEvents();
  // The picture is drawn in the item's row, left of its text.
  RECT r{};
  TreeView_SetRectItem(&r, item);
  ASSERT_TRUE(SendMessage(tree_, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r)));
  const QImage shot = View()->grab().toImage();
  int green = 0;
  for (int x = r.left; x < r.right; ++x)
    if ((shot.pixel(x, (r.top + r.bottom) / 2) & 0xFFFFFFu) == 0x00FF00u) ++green;
  EXPECT_GE(green, 12);
  DeleteObject(strip);
  DestroyWindow(tree_);
  EXPECT_TRUE(ImageList_Destroy(images));
  EXPECT_FALSE(ImageList_Destroy(images));
}

LRESULT PlainParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(ListViewRows, RowsCarryDataWordsAndTheSelectedOnesAreFoundAndDeleted) {
  platform::RegisterListViewClass();
  velto::test::ScopedClass parentClass{"ListRowsParent", PlainParentProc};
  HWND parent = CreateWindowEx(0, parentClass.name(), "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, 0, 0, 280, 180, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(101)), nullptr, nullptr);
  LVCOLUMN column{LVCF_WIDTH, LVCFMT_LEFT, 260, nullptr, 0, 0};
  SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
  const char* names[4] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) {
    LVITEM item{LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE, i, 0, 0, 0, const_cast<char*>(names[i]), 0, i, 1000 + i};
    EXPECT_EQ(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), i);
  }
  LVITEM read{};
  read.mask = LVIF_PARAM | LVIF_IMAGE;
  read.iItem = 2;
  ASSERT_TRUE(SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&read)));
  EXPECT_EQ(read.lParam, 1002);
  EXPECT_EQ(read.iImage, 2);
  LVFINDINFO find{LVFI_PARAM, nullptr, 1003, {}, 0};
  EXPECT_EQ(SendMessage(list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 3);
  find.lParam = 5;
  EXPECT_EQ(SendMessage(list, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), -1);
  // Nothing selected: no selected row; rows 1 and 3 selected are found in order, then deleted.
  EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
  LVITEM select{};
  select.state = LVIS_SELECTED;
  select.stateMask = LVIS_SELECTED;
  SendMessage(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select));
  SendMessage(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&select));
  EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, 1, LVNI_SELECTED), 3);
  EXPECT_EQ(SendMessage(list, LVM_GETNEXTITEM, 3, LVNI_SELECTED), -1);
  EXPECT_TRUE(SendMessage(list, LVM_DELETEITEM, 3, 0));
  EXPECT_TRUE(SendMessage(list, LVM_DELETEITEM, 1, 0));
  EXPECT_FALSE(SendMessage(list, LVM_DELETEITEM, 7, 0));
  EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 2);
  read.iItem = 1;
  ASSERT_TRUE(SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&read)));
  EXPECT_EQ(read.lParam, 1002);
  DestroyWindow(parent);
  velto::test::DrainQueue();
}

}  // namespace
