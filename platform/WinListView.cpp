// The report list view on a tree widget without branches: one top-level item per row.
#include "platform/WinListView.h"

#include "platform/internal/ImageLists.h"
#include "platform/internal/QtBridge.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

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
    if (style & LVS_NOCOLUMNHEADER) setHeaderHidden(true);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& on, const QItemSelection& off) { NotifySelection(on, off); });
  }
  int columns = 0;
  HIMAGELIST images = nullptr;

  static constexpr int kParamRole = Qt::UserRole + 1;
  static constexpr int kImageRole = Qt::UserRole + 2;
  static constexpr int kSelectedRole = Qt::UserRole + 3;  // the selection the parent was last told of

  bool RowSelected(int row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    return item && selectionModel()->rowIntersectsSelection(row, QModelIndex());
  }
  void SetRowSelected(int row, bool on) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) return;
    const QModelIndex index = indexFromItem(item, 0);
    selectionModel()->select(index, (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
  }
  void SetImage(QTreeWidgetItem* item, int image) {
    item->setData(0, kImageRole, image);
    item->setIcon(0, images ? platform::internal::ImageListIcon(images, image) : QIcon());
  }
  // Writes the fields the mask names (but the texts of columns after the first) into the row.
  void Apply(QTreeWidgetItem* row, const LVITEM& in) {
    if ((in.mask & LVIF_TEXT) && in.iSubItem == 0) row->setText(0, in.pszText ? FromCp1251(in.pszText) : QString());
    if (in.mask & LVIF_PARAM) row->setData(0, kParamRole, QVariant::fromValue<qlonglong>(in.lParam));
    if (in.mask & LVIF_IMAGE) SetImage(row, in.iImage);
  }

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
    if (e->button() == Qt::RightButton) NotifyParent(NM_RCLICK, e->pos());
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (HWND parent = GetParent(hwnd_); parent && !e->isAutoRepeat()) {
      const int vk = platform::internal::VirtualKeyOfEvent(e);
      if (vk > 0) {
        const int id = GetDlgCtrlID(hwnd_);
        NMLVKEYDOWN nm{};
        nm.hdr = NMHDR{hwnd_, static_cast<UINT_PTR>(id), LVN_KEYDOWN};
        nm.wVKey = static_cast<WORD>(vk);
        // GetKeyState answers the event's modifiers while the parent reads the key.
        const platform::internal::RoutedKeyModifiers modifiers(static_cast<int>(e->modifiers()));
        try {
          SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&nm));
        } catch (...) {
          platform::internal::HoldException(std::current_exception());
        }
      }
    }
    QTreeWidget::keyPressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QTreeWidget::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton) return;
    afterDouble_ = true;
    NotifyParent(NM_DBLCLK, e->pos());
  }

 private:
  // Every row whose selection differs from what the parent was last told: LVN_ITEMCHANGED, in row order.
  void NotifySelection(const QItemSelection& on, const QItemSelection& off) {
    HWND parent = GetParent(hwnd_);
    std::vector<int> rows;
    for (const QItemSelection* s : {&on, &off})
      for (const QModelIndex& index : s->indexes())
        if (!index.parent().isValid()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int id = GetDlgCtrlID(hwnd_);
    for (int row : rows) {
      QTreeWidgetItem* item = topLevelItem(row);
      if (!item) continue;
      const bool now = RowSelected(row);
      if (item->data(0, kSelectedRole).toBool() == now) continue;
      item->setData(0, kSelectedRole, now);
      if (!parent) continue;
      NMLISTVIEW nm{};
      nm.hdr = NMHDR{hwnd_, static_cast<UINT_PTR>(id), LVN_ITEMCHANGED};
      nm.iItem = row;
      nm.uNewState = now ? LVIS_SELECTED : 0;
      nm.uOldState = now ? 0 : LVIS_SELECTED;
      nm.uChanged = LVIF_STATE;
      nm.lParam = static_cast<LPARAM>(item->data(0, kParamRole).toLongLong());
      try {
        SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&nm));
      } catch (...) {
        platform::internal::HoldException(std::current_exception());
      }
    }
  }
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
      row->setData(0, ListView::kParamRole, QVariant::fromValue<qlonglong>(0));
      LVITEM first = *item;
      first.iSubItem = 0;
      v->Apply(row, first);
      v->insertTopLevelItem(at, row);
      if ((item->mask & LVIF_STATE) && (item->stateMask & LVIS_SELECTED)) v->SetRowSelected(at, (item->state & LVIS_SELECTED) != 0);
      return at;
    }
    case LVM_DELETEITEM: {
      QTreeWidgetItem* row = v->topLevelItem(static_cast<int>(wParam));
      if (!row) return FALSE;
      delete row;
      return TRUE;
    }
    case LVM_SETIMAGELIST: {
      if (static_cast<int>(wParam) != LVSIL_SMALL) return 0;
      HIMAGELIST before = v->images;
      v->images = reinterpret_cast<HIMAGELIST>(lParam);
      const QSize size = platform::internal::ImageListSize(v->images);
      if (!size.isEmpty()) v->setIconSize(size);
      for (int i = 0; i < v->topLevelItemCount(); ++i)
        v->SetImage(v->topLevelItem(i), v->topLevelItem(i)->data(0, ListView::kImageRole).toInt());
      return reinterpret_cast<LRESULT>(before);
    }
    case LVM_GETITEM: {
      auto* item = reinterpret_cast<LVITEM*>(lParam);
      QTreeWidgetItem* row = item ? v->topLevelItem(item->iItem) : nullptr;
      if (!row) return FALSE;
      if (item->mask & LVIF_PARAM) item->lParam = static_cast<LPARAM>(row->data(0, ListView::kParamRole).toLongLong());
      if (item->mask & LVIF_IMAGE) item->iImage = row->data(0, ListView::kImageRole).toInt();
      if (item->mask & LVIF_STATE) item->state = (v->RowSelected(item->iItem) ? LVIS_SELECTED : 0) & item->stateMask;
      if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        const std::string text = platform::internal::ToCp1251(row->text(item->iSubItem));
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(item->cchTextMax - 1));
        std::memcpy(item->pszText, text.data(), n);
        item->pszText[n] = '\0';
      }
      return TRUE;
    }
    case LVM_GETNEXTITEM: {
      const int count = v->topLevelItemCount();
      for (int i = std::max(0, static_cast<int>(wParam) + 1); i < count; ++i)
        if (!(LOWORD(static_cast<DWORD_PTR>(lParam)) & LVNI_SELECTED) || v->RowSelected(i)) return i;
      return -1;
    }
    case LVM_FINDITEM: {
      const auto* find = reinterpret_cast<const LVFINDINFO*>(lParam);
      if (!find) return -1;
      const QString text = (find->flags & LVFI_STRING) && find->psz ? FromCp1251(find->psz) : QString();
      const int count = v->topLevelItemCount();
      for (int i = std::max(0, static_cast<int>(wParam) + 1); i < count; ++i) {
        QTreeWidgetItem* row = v->topLevelItem(i);
        if (find->flags & LVFI_PARAM) {
          if (static_cast<LPARAM>(row->data(0, ListView::kParamRole).toLongLong()) == find->lParam) return i;
        } else if (find->flags & LVFI_STRING) {
          const QString t = row->text(0);
          if ((find->flags & LVFI_PARTIAL) ? t.startsWith(text, Qt::CaseInsensitive) : t.compare(text, Qt::CaseInsensitive) == 0)
            return i;
        }
      }
      return -1;
    }
    case LVM_SETITEMSTATE: {
      // wParam: the row, -1 for every row.
      const auto* item = reinterpret_cast<const LVITEM*>(lParam);
      if (!item) return FALSE;
      const int row = static_cast<int>(wParam);
      if (!(item->stateMask & LVIS_SELECTED)) return TRUE;
      const bool on = (item->state & LVIS_SELECTED) != 0;
      if (row < 0) {
        for (int i = 0; i < v->topLevelItemCount(); ++i) v->SetRowSelected(i, on);
      } else {
        if (!v->topLevelItem(row)) return FALSE;
        v->SetRowSelected(row, on);
      }
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return v->RowSelected(static_cast<int>(wParam)) ? (LVIS_SELECTED & static_cast<UINT>(lParam)) : 0;
    case LVM_SETITEMTEXT: {
      const auto* item = reinterpret_cast<const LVITEM*>(lParam);
      QTreeWidgetItem* row = v->topLevelItem(static_cast<int>(wParam));
      if (!item || !row || item->iSubItem < 0 || item->iSubItem >= std::max(1, v->columns)) return FALSE;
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
