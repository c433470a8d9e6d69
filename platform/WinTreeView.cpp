// The tree view control on QTreeWidget, and the image lists.
#include "platform/WinTreeView.h"

#include "platform/internal/ImageLists.h"
#include "platform/internal/QtBridge.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

using platform::internal::FromCp1251;
using platform::internal::IsUiThread;
using platform::internal::ToCp1251;
using platform::internal::WidgetOf;

// ---------------------------------------------------------------------------------------------------
// The control

constexpr int kHandleRole = Qt::UserRole;
constexpr int kParamRole = Qt::UserRole + 1;
constexpr int kButtonRole = Qt::UserRole + 2;    // inserted with children (a button before any)
constexpr int kImageRole = Qt::UserRole + 3;
constexpr int kExpandedRole = Qt::UserRole + 4;  // open as the parent was told
constexpr int kOnceRole = Qt::UserRole + 5;      // opened once (TVIS_EXPANDEDONCE)

class TreeView final : public QTreeWidget {
 public:
  TreeView(HWND hwnd, DWORD style, QWidget* parent) : QTreeWidget(parent), hwnd_(hwnd), style_(style) {
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated((style & TVS_LINESATROOT) != 0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);  // the double click opens the item after NM_DBLCLK
    setIconSize(QSize(16, 16));
    QObject::connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnUserToggle(item, true); });
    QObject::connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { OnUserToggle(item, false); });
    QObject::connect(this, &QTreeWidget::currentItemChanged, this,
                     [this](QTreeWidgetItem* now, QTreeWidgetItem* before) { OnCurrentChanged(now, before); });
  }

  // --- Handles
  HTREEITEM HandleOf(QTreeWidgetItem* item) const {
    return item ? reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(item->data(0, kHandleRole).toULongLong())) : nullptr;
  }
  QTreeWidgetItem* ItemOf(HTREEITEM h) const {
    auto it = items_.find(reinterpret_cast<ULONG_PTR>(h));
    return it == items_.end() ? nullptr : it->second;
  }
  QTreeWidgetItem* NewItem() {
    auto* item = new QTreeWidgetItem;
    const ULONG_PTR h = nextHandle_++;
    item->setData(0, kHandleRole, QVariant::fromValue<qulonglong>(h));
    items_[h] = item;
    return item;
  }
  void Forget(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
    items_.erase(static_cast<ULONG_PTR>(item->data(0, kHandleRole).toULongLong()));
  }
  void DeleteItem(QTreeWidgetItem* item) {
    ++quiet_;
    Forget(item);
    delete item;
    --quiet_;
  }
  void DeleteAll() {
    ++quiet_;
    items_.clear();
    clear();
    --quiet_;
  }
  void DeleteChildren(QTreeWidgetItem* item) {
    ++quiet_;
    for (QTreeWidgetItem* child : item->takeChildren()) {
      Forget(child);
      delete child;
    }
    --quiet_;
  }
  int Count() const { return static_cast<int>(items_.size()); }

  // --- Items
  void ShowButton(QTreeWidgetItem* item) {
    item->setChildIndicatorPolicy(item->data(0, kButtonRole).toBool() ? QTreeWidgetItem::ShowIndicator
                                                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  void SetImage(QTreeWidgetItem* item, int image) {
    item->setData(0, kImageRole, image);
    item->setIcon(0, images_ ? platform::internal::ImageListIcon(images_, image) : QIcon());
  }
  HIMAGELIST SetImageList(HIMAGELIST list) {
    HIMAGELIST before = images_;
    images_ = list;
    const QSize size = platform::internal::ImageListSize(list);
    if (!size.isEmpty()) setIconSize(size);
    for (auto& [h, item] : items_) SetImage(item, item->data(0, kImageRole).toInt());
    return before;
  }
  bool Open(QTreeWidgetItem* item) const { return item->data(0, kExpandedRole).toBool(); }
  bool HasChildren(QTreeWidgetItem* item) const { return item->childCount() > 0 || item->data(0, kButtonRole).toBool(); }

  UINT StateOf(QTreeWidgetItem* item) const {
    UINT s = 0;
    if (item == currentItem()) s |= TVIS_SELECTED;  // one selected item: the caret's
    if (item->font(0).bold()) s |= TVIS_BOLD;
    if (Open(item)) s |= TVIS_EXPANDED;
    if (item->data(0, kOnceRole).toBool()) s |= TVIS_EXPANDEDONCE;
    return s;
  }
  void Describe(QTreeWidgetItem* item, TVITEM* out) const {
    *out = TVITEM{};
    if (!item) return;
    out->mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_CHILDREN;
    out->hItem = HandleOf(item);
    out->state = StateOf(item);
    out->stateMask = 0xFFFF;
    out->iImage = item->data(0, kImageRole).toInt();
    out->iSelectedImage = out->iImage;
    out->cChildren = HasChildren(item) ? 1 : 0;
    out->lParam = static_cast<LPARAM>(item->data(0, kParamRole).toLongLong());
  }

  // --- Opening and closing
  // Opens or closes the item as TVM_EXPAND does; false when nothing was done.
  bool Expand(QTreeWidgetItem* item, UINT how) {
    const UINT action = how & 0x3;
    const bool open = Open(item);
    if (action == TVE_TOGGLE) return Expand(item, (how & ~0x3u) | (open ? TVE_COLLAPSE : TVE_EXPAND));
    if (action == TVE_EXPAND) {
      if (open) return true;
      const bool notify = !item->data(0, kOnceRole).toBool();
      if (notify && Notify(TVN_ITEMEXPANDING, TVE_EXPAND, item, nullptr, TVC_UNKNOWN) != 0) return false;
      if (!ItemOf(HandleOf(item))) return false;  // deleted by the parent
      item->setData(0, kExpandedRole, true);
      item->setData(0, kOnceRole, true);
      ++quiet_;
      item->setExpanded(true);
      --quiet_;
      if (notify) Notify(TVN_ITEMEXPANDED, TVE_EXPAND, item, nullptr, TVC_UNKNOWN);
      return true;
    }
    if (action == TVE_COLLAPSE) {
      item->setData(0, kExpandedRole, false);
      ++quiet_;
      item->setExpanded(false);
      --quiet_;
      if (how & TVE_COLLAPSERESET) {
        DeleteChildren(item);
        item->setData(0, kOnceRole, false);
        ShowButton(item);
      }
      return open;
    }
    return false;
  }

  // --- Notifications
  LRESULT Notify(UINT code, UINT action, QTreeWidgetItem* now, QTreeWidgetItem* before, UINT cause) {
    HWND parent = GetParent(hwnd_);
    if (!parent) return 0;
    const int id = GetDlgCtrlID(hwnd_);
    NMTREEVIEW nm{};
    nm.hdr = NMHDR{hwnd_, static_cast<UINT_PTR>(id), code};
    nm.action = code == TVN_SELCHANGED ? cause : action;
    Describe(now, &nm.itemNew);
    Describe(before, &nm.itemOld);
    return Send(parent, id, &nm);
  }
  LRESULT NotifyPlain(UINT code) {
    HWND parent = GetParent(hwnd_);
    if (!parent) return 0;
    const int id = GetDlgCtrlID(hwnd_);
    NMHDR nm{hwnd_, static_cast<UINT_PTR>(id), code};
    return Send(parent, id, &nm);
  }
  template <class T>
  static LRESULT Send(HWND parent, int id, T* nm) {
    try {
      return SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(nm));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
      return 0;
    }
  }

  void Select(QTreeWidgetItem* item) {
    cause_ = TVC_UNKNOWN;
    if (!item) {
      setCurrentItem(nullptr);
      clearSelection();
    } else {
      for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
      setCurrentItem(item);
      scrollToItem(item);
    }
    cause_ = TVC_BYMOUSE;
  }

  QRect ItemRect(QTreeWidgetItem* item, bool textOnly) const {
    QRect r = visualItemRect(item);
    if (r.isEmpty()) return {};
    if (!textOnly) r = QRect(0, r.top(), viewport()->width(), r.height());
    return r.translated(viewport()->pos());
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    cause_ = TVC_BYKEYBOARD;
    QTreeWidget::keyPressEvent(e);
    cause_ = TVC_BYMOUSE;
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QTreeWidget::mouseReleaseEvent(e);
    const bool endsDouble = afterDouble_;
    afterDouble_ = false;
    if (e->button() == Qt::LeftButton && !endsDouble) NotifyPlain(NM_CLICK);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QTreeWidget::mouseDoubleClickEvent(e);
    if (e->button() != Qt::LeftButton) return;
    afterDouble_ = true;
    QTreeWidgetItem* item = itemAt(e->pos());
    if (NotifyPlain(NM_DBLCLK) != 0 || !item || !ItemOf(HandleOf(item))) return;
    if (HasChildren(item)) item->setExpanded(!item->isExpanded());  // as the user's own opening
  }
  bool viewportEvent(QEvent* e) override {
    if (e->type() == QEvent::ToolTip && (style_ & TVS_INFOTIP)) {
      auto* help = static_cast<QHelpEvent*>(e);
      QTreeWidgetItem* item = itemAt(help->pos());
      HWND parent = GetParent(hwnd_);
      if (!item || !parent) {
        QToolTip::hideText();
        return true;
      }
      std::vector<char> buffer(1024, '\0');
      const int id = GetDlgCtrlID(hwnd_);
      NMTVGETINFOTIP nm{};
      nm.hdr = NMHDR{hwnd_, static_cast<UINT_PTR>(id), TVN_GETINFOTIP};
      nm.pszText = buffer.data();
      nm.cchTextMax = static_cast<int>(buffer.size());
      nm.hItem = HandleOf(item);
      nm.lParam = static_cast<LPARAM>(item->data(0, kParamRole).toLongLong());
      Send(parent, id, &nm);
      buffer.back() = '\0';
      const QString tip = FromCp1251(buffer.data());
      if (tip.isEmpty()) QToolTip::hideText();
      else QToolTip::showText(help->globalPos(), tip, this, visualItemRect(item));
      return true;
    }
    return QTreeWidget::viewportEvent(e);
  }

 private:
  // The user opened or closed an item (its button, the keyboard, a double click).
  void OnUserToggle(QTreeWidgetItem* item, bool open) {
    if (quiet_ || Open(item) == open) return;
    // The parent is asked with the state it knows (the item's role), before it takes the new one.
    const UINT action = open ? TVE_EXPAND : TVE_COLLAPSE;
    if (Notify(TVN_ITEMEXPANDING, action, item, nullptr, TVC_UNKNOWN) != 0 && open) {
      if (ItemOf(HandleOf(item))) {
        ++quiet_;
        item->setExpanded(false);
        --quiet_;
      }
      return;
    }
    if (!ItemOf(HandleOf(item))) return;
    item->setData(0, kExpandedRole, open);
    if (open) item->setData(0, kOnceRole, true);
    Notify(TVN_ITEMEXPANDED, action, item, nullptr, TVC_UNKNOWN);
  }
  void OnCurrentChanged(QTreeWidgetItem* now, QTreeWidgetItem* before) {
    if (quiet_) return;
    Notify(TVN_SELCHANGED, 0, now, before, cause_);
  }

  HWND hwnd_;
  DWORD style_;
  std::unordered_map<ULONG_PTR, QTreeWidgetItem*> items_;
  ULONG_PTR nextHandle_ = 0x100;
  HIMAGELIST images_ = nullptr;
  int quiet_ = 0;
  UINT cause_ = TVC_BYMOUSE;
  bool afterDouble_ = false;
};

TreeView* TreeOf(HWND hwnd) { return IsUiThread() ? dynamic_cast<TreeView*>(WidgetOf(hwnd)) : nullptr; }

void CopyItemText(const QString& text, LPSTR buffer, int max) {
  if (!buffer || max <= 0) return;
  const std::string s = ToCp1251(text);
  const std::size_t n = std::min(s.size(), static_cast<std::size_t>(max - 1));
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
}

// Writes the fields the mask names into the item.
void ApplyItem(TreeView* v, QTreeWidgetItem* item, const TVITEM& in) {
  if (in.mask & TVIF_TEXT) item->setText(0, in.pszText ? FromCp1251(in.pszText) : QString());
  if (in.mask & TVIF_PARAM) item->setData(0, kParamRole, QVariant::fromValue<qlonglong>(in.lParam));
  if (in.mask & TVIF_IMAGE) v->SetImage(item, in.iImage);
  if (in.mask & TVIF_CHILDREN) {
    item->setData(0, kButtonRole, in.cChildren > 0 || in.cChildren == I_CHILDRENCALLBACK);
    v->ShowButton(item);
  }
  if ((in.mask & TVIF_STATE) && (in.stateMask & TVIS_BOLD)) {
    QFont f = item->font(0);
    f.setBold((in.state & TVIS_BOLD) != 0);
    item->setFont(0, f);
  }
}

LRESULT TreeViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TreeView* v = TreeOf(hwnd);
  if (!v) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case TVM_INSERTITEM: {
      const auto* in = reinterpret_cast<const TVINSERTSTRUCT*>(lParam);
      if (!in) return 0;
      QTreeWidgetItem* parent = in->hParent && in->hParent != TVI_ROOT ? v->ItemOf(in->hParent) : nullptr;
      if (in->hParent && in->hParent != TVI_ROOT && !parent) return 0;
      const int count = parent ? parent->childCount() : v->topLevelItemCount();
      int at = count;
      if (in->hInsertAfter == TVI_FIRST) {
        at = 0;
      } else if (in->hInsertAfter && in->hInsertAfter != TVI_LAST) {
        QTreeWidgetItem* after = v->ItemOf(in->hInsertAfter);
        if (after && after->parent() == parent)
          at = (parent ? parent->indexOfChild(after) : v->indexOfTopLevelItem(after)) + 1;
      }
      QTreeWidgetItem* item = v->NewItem();
      item->setData(0, kImageRole, 0);
      item->setData(0, kParamRole, QVariant::fromValue<qlonglong>(0));
      ApplyItem(v, item, in->item);
      if (parent) parent->insertChild(at, item);
      else v->insertTopLevelItem(at, item);
      if (!(in->item.mask & TVIF_IMAGE)) v->SetImage(item, 0);
      return reinterpret_cast<LRESULT>(v->HandleOf(item));
    }
    case TVM_DELETEITEM: {
      const auto h = reinterpret_cast<HTREEITEM>(lParam);
      if (!h || h == TVI_ROOT) {
        v->DeleteAll();
        return TRUE;
      }
      QTreeWidgetItem* item = v->ItemOf(h);
      if (!item) return FALSE;
      v->DeleteItem(item);
      return TRUE;
    }
    case TVM_EXPAND: {
      QTreeWidgetItem* item = v->ItemOf(reinterpret_cast<HTREEITEM>(lParam));
      return item && v->Expand(item, static_cast<UINT>(wParam)) ? TRUE : FALSE;
    }
    case TVM_GETCOUNT:
      return v->Count();
    case TVM_SETIMAGELIST:
      return wParam == TVSIL_NORMAL ? reinterpret_cast<LRESULT>(v->SetImageList(reinterpret_cast<HIMAGELIST>(lParam))) : 0;
    case TVM_GETNEXTITEM: {
      QTreeWidgetItem* from = v->ItemOf(reinterpret_cast<HTREEITEM>(lParam));
      QTreeWidgetItem* found = nullptr;
      switch (static_cast<UINT>(wParam)) {
        case TVGN_ROOT:
          found = v->topLevelItem(0);
          break;
        case TVGN_CARET:
          found = v->currentItem();
          break;
        case TVGN_CHILD:
          found = lParam == 0 || reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT ? v->topLevelItem(0)
                  : from                                                       ? from->child(0)
                                                                               : nullptr;
          break;
        case TVGN_PARENT:
          found = from ? from->parent() : nullptr;
          break;
        case TVGN_NEXT:
        case TVGN_PREVIOUS:
          if (from) {
            const int step = wParam == TVGN_NEXT ? 1 : -1;
            QTreeWidgetItem* parent = from->parent();
            const int at = (parent ? parent->indexOfChild(from) : v->indexOfTopLevelItem(from)) + step;
            found = at < 0 ? nullptr : parent ? parent->child(at) : v->topLevelItem(at);
          }
          break;
        default:
          break;
      }
      return reinterpret_cast<LRESULT>(v->HandleOf(found));
    }
    case TVM_SELECTITEM: {
      if (static_cast<UINT>(wParam) != TVGN_CARET) return FALSE;
      QTreeWidgetItem* item = v->ItemOf(reinterpret_cast<HTREEITEM>(lParam));
      if (lParam && !item) return FALSE;
      v->Select(item);
      return TRUE;
    }
    case TVM_GETITEM: {
      auto* out = reinterpret_cast<TVITEM*>(lParam);
      QTreeWidgetItem* item = out ? v->ItemOf(out->hItem) : nullptr;
      if (!item) return FALSE;
      TVITEM d{};
      v->Describe(item, &d);
      if (out->mask & TVIF_TEXT) CopyItemText(item->text(0), out->pszText, out->cchTextMax);
      if (out->mask & TVIF_PARAM) out->lParam = d.lParam;
      if (out->mask & TVIF_IMAGE) out->iImage = d.iImage;
      if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = d.iSelectedImage;
      if (out->mask & TVIF_CHILDREN) out->cChildren = d.cChildren;
      if (out->mask & TVIF_STATE) out->state = d.state & (out->stateMask ? out->stateMask : 0xFFFFu);
      return TRUE;
    }
    case TVM_SETITEM: {
      const auto* in = reinterpret_cast<const TVITEM*>(lParam);
      QTreeWidgetItem* item = in ? v->ItemOf(in->hItem) : nullptr;
      if (!item) return FALSE;
      ApplyItem(v, item, *in);
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      QTreeWidgetItem* item = v->ItemOf(reinterpret_cast<HTREEITEM>(lParam));
      if (!item) return FALSE;
      v->scrollToItem(item);
      return TRUE;
    }
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      QTreeWidgetItem* item = r ? v->ItemOf(*reinterpret_cast<HTREEITEM*>(r)) : nullptr;
      if (!item) return FALSE;
      const QRect q = v->ItemRect(item, wParam != 0);
      if (q.isEmpty()) return FALSE;
      *r = RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
      return TRUE;
    }
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

void platform::RegisterTreeViewClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TreeViewProc;
    wc.lpszClassName = WC_TREEVIEW;
    platform::internal::RegisterSystemClass(wc, [](HWND hwnd, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      return new TreeView(hwnd, static_cast<DWORD>(cs.style), parent);
    });
  });
}
