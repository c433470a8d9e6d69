// The report list view on a tree widget without branches: one top-level item per row.
#include "platform/WinListView.h"

#include "platform/internal/QtBridge.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using platform::internal::FromCp1251;
using platform::internal::IsUiThread;
using platform::internal::WidgetOf;

class ListView final : public QTreeWidget {
 public:
  ListView(DWORD style, QWidget* parent) : QTreeWidget(parent) {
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
    platform::internal::RegisterSystemClass(wc, [](HWND, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      return new ListView(static_cast<DWORD>(cs.style), parent);
    });
  });
}
