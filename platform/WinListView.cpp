// The report list view on a tree widget without branches: one top-level item per row.
#include "platform/WinListView.h"

#include "platform/internal/QtBridge.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

namespace {

using platform::internal::FromCp1251;
using platform::internal::IsUiThread;
using platform::internal::WidgetOf;

class ListView final : public QTreeWidget {
 public:
  ListView(HWND hwnd, DWORD style, QWidget* parent) : QTreeWidget(parent), hwnd_(hwnd) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setColumnCount(0);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHeaderLabels({});
  }
  int columns = 0;

  // The cell's rectangle in the list's client coordinates (the whole row for column -1); empty for a
  // row or column that is not there.
  QRect CellRect(int row, int column) const {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return {};
    if (column < 0) {
      const QRect first = visualItemRect(item);
      return QRect(QPoint(0, first.top()) + viewport()->pos(), QSize(viewport()->width(), first.height()));
    }
    if (column >= columns) return {};
    return visualRect(indexFromItem(item, column)).translated(viewport()->pos());
  }

 protected:
  // A click (the left button released) and a double click tell the parent which cell is under the
  // pointer, after the list has selected it; the release that ends a double click is no click of its own.
  void mouseReleaseEvent(QMouseEvent* e) override {
    QTreeWidget::mouseReleaseEvent(e);
    const bool endsDouble = afterDouble_;
    afterDouble_ = false;
    if (e->button() == Qt::LeftButton && !endsDouble) NotifyParent(NM_CLICK, e->pos());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QTreeWidget::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton) return;
    afterDouble_ = true;
    NotifyParent(NM_DBLCLK, e->pos());
  }

 private:
  void NotifyParent(UINT code, QPoint inViewport) {
    HWND parent = GetParent(hwnd_);
    if (!parent) return;
    const QModelIndex index = indexAt(inViewport);
    const QPoint client = inViewport + viewport()->pos();
    const int id = GetDlgCtrlID(hwnd_);
    NMITEMACTIVATE nm{};
    nm.hdr = NMHDR{hwnd_, static_cast<UINT_PTR>(id), code};
    nm.iItem = index.isValid() ? indexOfTopLevelItem(itemFromIndex(index)) : -1;
    nm.iSubItem = index.isValid() ? index.column() : std::max(0, header()->logicalIndexAt(inViewport.x()));
    nm.ptAction = POINT{client.x(), client.y()};
    try {
      SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&nm));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
  }
  HWND hwnd_;
  bool afterDouble_ = false;
};

ListView* ViewOf(HWND hwnd) { return IsUiThread() ? dynamic_cast<ListView*>(WidgetOf(hwnd)) : nullptr; }

LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListView* v = ViewOf(hwnd);
  if (!v) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case LVM_GETITEMCOUNT:
      return v->topLevelItemCount();
    case LVM_GETCOLUMNCOUNT:
      return v->columns;
    case LVM_DELETEALLITEMS:
      v->clear();
      return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD mask = static_cast<DWORD>(wParam) ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      const DWORD style = static_cast<DWORD>(lParam) & mask;
      if (mask & LVS_EX_FULLROWSELECT)
        v->setSelectionBehavior(style & LVS_EX_FULLROWSELECT ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
      if (mask & LVS_EX_GRIDLINES)
        v->setStyleSheet(style & LVS_EX_GRIDLINES ? "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }" : "");
      return 0;
    }
    case LVM_INSERTCOLUMN: {
      const auto* c = reinterpret_cast<const LVCOLUMN*>(lParam);
      if (!c) return -1;
      const int at = std::clamp(static_cast<int>(wParam), 0, v->columns);
      QStringList labels;
      for (int i = 0; i < v->columns; ++i) labels << v->headerItem()->text(i);
      labels.insert(at, (c->mask & LVCF_TEXT) && c->pszText ? FromCp1251(c->pszText) : QString());
      ++v->columns;
      v->setColumnCount(v->columns);
      v->setHeaderLabels(labels);
      if (c->mask & LVCF_WIDTH) v->setColumnWidth(at, c->cx);
      return at;
    }
    case LVM_SETCOLUMNWIDTH:
      v->setColumnWidth(static_cast<int>(wParam), static_cast<int>(LOWORD(static_cast<DWORD_PTR>(lParam))));
      return TRUE;
    case LVM_GETCOLUMNWIDTH:
      return v->columnWidth(static_cast<int>(wParam));
    case LVM_INSERTITEM: {
      const auto* item = reinterpret_cast<const LVITEM*>(lParam);
      if (!item) return -1;
      const int at = std::clamp(item->iItem, 0, v->topLevelItemCount());
      auto* row = new QTreeWidgetItem;
      if ((item->mask & LVIF_TEXT) && item->pszText) row->setText(0, FromCp1251(item->pszText));
      v->insertTopLevelItem(at, row);
      return at;
    }
    case LVM_SETITEMTEXT: {
      const auto* item = reinterpret_cast<const LVITEM*>(lParam);
      QTreeWidgetItem* row = v->topLevelItem(static_cast<int>(wParam));
      if (!item || !row || item->iSubItem < 0 || item->iSubItem >= v->columns) return FALSE;
      row->setText(item->iSubItem, item->pszText ? FromCp1251(item->pszText) : QString());
      return TRUE;
    }
    case LVM_GETITEMTEXT: {
      auto* item = reinterpret_cast<LVITEM*>(lParam);
      QTreeWidgetItem* row = v->topLevelItem(static_cast<int>(wParam));
      if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
      const std::string text = row ? platform::internal::ToCp1251(row->text(item->iSubItem)) : std::string();
      const std::size_t n = std::min(text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
      std::memcpy(item->pszText, text.data(), n);
      item->pszText[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case LVM_GETSUBITEMRECT: {
      // In: top = the column, left = LVIR_BOUNDS (column 0: the whole row) or LVIR_LABEL.
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      const int column = r->top == 0 && r->left == LVIR_BOUNDS ? -1 : static_cast<int>(r->top);
      const QRect cell = v->CellRect(static_cast<int>(wParam), column);
      if (cell.isEmpty()) return FALSE;
      *r = RECT{cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height()};
      return TRUE;
    }
    case LVM_ENSUREVISIBLE:
      if (QTreeWidgetItem* row = v->topLevelItem(static_cast<int>(wParam))) v->scrollToItem(row);
      return TRUE;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void platform::RegisterListViewClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ListViewProc;
    wc.lpszClassName = WC_LISTVIEW;
    platform::internal::RegisterSystemClass(wc, [](HWND hwnd, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      return new ListView(hwnd, static_cast<DWORD>(cs.style), parent);
    });
  });
}
