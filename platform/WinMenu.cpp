// Menus and accelerator tables.
//
// A menu is plain data (its items, each with text, id, flags and an optional popup) reached by its
// HMENU; it may be changed from any thread. A top-level window that is given a menu shows it in a menu
// bar: a child window of the class "VeltoMenuBar" along the window's top edge (the window's other
// children are placed below it by their owner; platform::MenuBarHeight gives its height). Popups are
// built from the data each time they open, after WM_INITMENUPOPUP has been sent, so that they always
// show the current state; the bar itself is rebuilt whenever its menu changes. An owner-drawn item of
// a popup is measured (WM_MEASUREITEM) when the popup is built and drawn (WM_DRAWITEM, into a memory
// device context the layer then shows) whenever it is painted; both go to the menu's owner window.
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/Resources.h"
#include "platform/internal/Controls.h"
#include "platform/internal/Core.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QFont>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidgetAction>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QPushButton>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::internal::FromCp1251;
using platform::internal::IsUiThread;
using platform::internal::WidgetOf;

struct Item {
  std::string text;
  UINT id = 0;
  UINT flags = 0;       // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, MF_OWNERDRAW, MF_MENUBREAK
  HMENU popup = nullptr;
  ULONG_PTR data = 0;   // owner-drawn items: the owner's item data
};

struct Menu {
  std::vector<Item> items;
};

using FoundItems = std::vector<std::pair<HMENU, std::size_t>>;

// Where each command stands in a menu and its submenus, as a search by command finds it, while the
// menus are as they were when it was taken. The program sets the grey and check marks of all its
// commands in every menu after each change of its state: a search through every submenu for each of
// them, again and again over menus that did not change.
struct CommandIndex {
  struct Entry {
    UINT id;
    HMENU menu;
    std::size_t position;
  };
  std::uint64_t generation = 0;
  int searches = 0;  // searches by command since the menus last changed
  bool built = false;
  // By command, each command's items in the search's order; a flat row, taken again at every change of
  // the menus (a few thousand times in a long session) without giving up its memory.
  std::vector<Entry> entries;
};

struct MenuStore {
  std::recursive_mutex mutex;
  std::map<HMENU, Menu> menus;
  std::uintptr_t next = 0x5000000;
  std::map<HACCEL, std::vector<ACCEL>> accelerators;
  std::uintptr_t nextAccel = 0x6000000;
  std::map<HWND, HWND> bars;  // top-level window -> its menu bar strip
  std::map<HWND, HMENU> systemMenus;  // top-level window -> its window menu
  std::set<HWND> rebuildsDue;  // bars whose rebuild is queued (one rebuild serves every change before it)
  // Counts the changes of what the menus hold (menus made or destroyed, items added, replaced or
  // removed); a change of an item's check or grey marks is none.
  std::uint64_t generation = 0;
  std::map<HMENU, CommandIndex> indexes;
};

MenuStore& MenuStoreOf() {
  static auto* store = new MenuStore;
  return *store;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// What a menu holds changed: the commands' places are taken again when next asked for.
void MenusChangedLocked() { ++MenuStoreOf().generation; }

HMENU NewMenuLocked() {
  auto& s = MenuStoreOf();
  MenusChangedLocked();
  s.next += 0x10;
  const HMENU h = reinterpret_cast<HMENU>(s.next);
  s.menus.emplace(h, Menu{});
  return h;
}

Menu* FindLocked(HMENU h) {
  auto& m = MenuStoreOf().menus;
  const auto it = m.find(h);
  return it == m.end() ? nullptr : &it->second;
}

// The items of a menu with the command, depth first, popups included (each one, or the first with
// `all` false).
void ScanItemsLocked(HMENU h, UINT item, bool all, FoundItems* out, int depth = 0) {
  Menu* m = FindLocked(h);
  if (!m || depth > 32) return;
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (it.popup) {
      ScanItemsLocked(it.popup, item, all, out, depth + 1);
      if (!all && !out->empty()) return;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
      out->push_back({h, i});
      if (!all) return;
    }
  }
}

// Every command's items in a menu and its submenus, in the order of the search above.
void IndexItemsLocked(HMENU h, CommandIndex& index, int depth = 0) {
  Menu* m = FindLocked(h);
  if (!m || depth > 32) return;
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (it.popup) IndexItemsLocked(it.popup, index, depth + 1);
    else if (!(it.flags & MF_SEPARATOR)) index.entries.push_back({it.id, h, i});
  }
}

// The item of a menu by position, or by command (depth first, popups included). With `all`, every
// item with the command is collected. A menu searched by command a second time while the menus stay as
// they are is searched through its index.
void FindItemsLocked(HMENU h, UINT item, UINT flags, bool all, FoundItems* out) {
  if (flags & MF_BYPOSITION) {
    Menu* m = FindLocked(h);
    if (m && item < m->items.size()) out->push_back({h, item});
    return;
  }
  MenuStore& store = MenuStoreOf();
  if (!FindLocked(h)) return;
  auto at = store.indexes.find(h);
  if (at == store.indexes.end()) {
    // The menus searched are few (the frame's, the windows' own, the pop-ups); a store that grew past
    // them starts afresh.
    if (store.indexes.size() >= 256) store.indexes.clear();
    at = store.indexes.emplace(h, CommandIndex{}).first;
  }
  CommandIndex& index = at->second;
  if (index.generation != store.generation) {
    index.generation = store.generation;
    index.searches = 0;
    index.built = false;
    index.entries.clear();
  }
  if (!index.built && ++index.searches < 2) {
    ScanItemsLocked(h, item, all, out);
    return;
  }
  const auto byId = [](const CommandIndex::Entry& a, const CommandIndex::Entry& b) { return a.id < b.id; };
  if (!index.built) {
    IndexItemsLocked(h, index);
    std::stable_sort(index.entries.begin(), index.entries.end(), byId);
    index.built = true;
  }
  const auto [first, last] = std::equal_range(index.entries.begin(), index.entries.end(), CommandIndex::Entry{item, nullptr, 0}, byId);
  for (auto e = first; e != last; ++e) {
    out->push_back({e->menu, e->position});
    if (!all) return;
  }
}

void DestroyLocked(HMENU h, int depth = 0) {
  Menu* m = FindLocked(h);
  if (!m || depth > 32) return;
  std::vector<HMENU> popups;
  for (const Item& it : m->items) {
    if (it.popup) popups.push_back(it.popup);
  }
  MenuStoreOf().menus.erase(h);
  MenuStoreOf().indexes.erase(h);
  MenusChangedLocked();
  for (HMENU p : popups) DestroyLocked(p, depth + 1);
}

bool ContainsLocked(HMENU root, HMENU target, int depth = 0) {
  if (root == target) return true;
  Menu* m = FindLocked(root);
  if (!m || depth > 32) return false;
  for (const Item& it : m->items) {
    if (it.popup && ContainsLocked(it.popup, target, depth + 1)) return true;
  }
  return false;
}

Item MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  Item it;
  it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_OWNERDRAW | MF_MENUBREAK);
  if (flags & MF_POPUP) it.popup = reinterpret_cast<HMENU>(idOrPopup);
  else it.id = static_cast<UINT>(idOrPopup);
  if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<ULONG_PTR>(text);
  else if (text && !(flags & MF_SEPARATOR)) it.text = text;
  return it;
}

HMENU FromResource(const std::vector<platform::MenuResourceItem>& items) {
  HMENU h;
  {
    Lock lock(MenuStoreOf().mutex);
    h = NewMenuLocked();
  }
  for (const auto& r : items) {
    Item it;
    it.text = r.text;
    it.id = r.id;
    it.flags = r.flags;
    if (r.flags & platform::kMenuPopup) it.popup = FromResource(r.items);
    Lock lock(MenuStoreOf().mutex);
    if (Menu* m = FindLocked(h)) m->items.push_back(std::move(it));
    MenusChangedLocked();
  }
  return h;
}

// ---- showing menus

void RefreshBarsShowing(HMENU changed);

// Where a chosen item goes: null posts WM_COMMAND to the owner; otherwise the id is kept there.
using ChosenSink = std::shared_ptr<UINT>;

// Fills a Qt menu from the data, sending WM_INITMENUPOPUP first. Every action carries its id as data.
void FillQtMenu(QMenu* qmenu, HMENU h, HWND owner, int position, bool notify, const ChosenSink& chosen);

template <class F>
void GuardedMenuCall(F&& f) {
  try {
    f();
  } catch (...) {
    platform::internal::HoldException(std::current_exception());
  }
}

// A window's bar is used in the active window: a click on the bar of another window, or a menu of the
// bar opened from the keys, makes its window the active one first, so that the window hears of its
// activation before WM_INITMENUPOPUP and the item chosen is taken as the window's own command (the
// frame gives it to its active child, not to a modeless window that was active before the click).
// Without this, the window active when the command came was whichever the toolkit's late activation of
// a closed menu window had left, and that changed with the menu windows shown.
void ActivateWindowOfBar(HWND top) {
  if (!top || !IsWindow(top) || !IsWindowEnabled(top) || GetActiveWindow() == top) return;
  GuardedMenuCall([top] { SetActiveWindow(top); });
}

// `fromBar`: the menu is one of a window's bar (owned by that window).
void ConnectPopup(QMenu* qmenu, HMENU h, HWND owner, int position, const ChosenSink& chosen, bool fromBar = false) {
  QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [qmenu, h, owner, position, chosen, fromBar] {
    if (fromBar) ActivateWindowOfBar(owner);
    FillQtMenu(qmenu, h, owner, position, true, chosen);
  });
}

// The submenus a menu or a bar made for its items, each under the menu it shows. Refilling a menu or
// rebuilding a bar takes a submenu up again for the same menu, so that a menu shown again is the same
// window; the submenus of menus no longer there go. (Made anew each time, the old ones stayed children
// of their parent: every rebuild of the frame's bar left its menus behind, and each turn of Qt's loop
// walks all top-level windows, menus included.)
constexpr const char* kShownMenu = "veltoShownMenu";
class SubMenus {
 public:
  explicit SubMenus(QWidget* parent) : parent_(parent) {
    for (QMenu* m : parent->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
      const auto h = reinterpret_cast<HMENU>(m->property(kShownMenu).value<quintptr>());
      if (h) previous_.emplace(h, m);
    }
  }
  ~SubMenus() {
    // Gone at the next turn of the loop (one may be running a signal of its own now), or once it has
    // closed when it is open (its items stay choosable, as they were before the bar changed): until then
    // it is no parent's submenu to be taken up again.
    for (auto& [h, m] : previous_) {
      m->setProperty(kShownMenu, QVariant());
      if (m->isVisible()) QObject::connect(m, &QMenu::aboutToHide, m, &QObject::deleteLater);
      else m->deleteLater();
    }
  }
  SubMenus(const SubMenus&) = delete;
  SubMenus& operator=(const SubMenus&) = delete;

  // The submenu for `popup`, titled `text`, with its filling connected afresh.
  QMenu* For(HMENU popup, const QString& text, HWND owner, int position, const ChosenSink& chosen, bool fromBar = false) {
    QMenu* sub = nullptr;
    if (const auto it = previous_.find(popup); it != previous_.end()) {
      sub = it->second;
      previous_.erase(it);
      QObject::disconnect(sub, &QMenu::aboutToShow, sub, nullptr);
    } else {
      sub = new QMenu(parent_);
      sub->setProperty(kShownMenu, QVariant::fromValue(reinterpret_cast<quintptr>(popup)));
    }
    sub->setTitle(text);
    ConnectPopup(sub, popup, owner, position, chosen, fromBar);
    return sub;
  }

 private:
  QWidget* parent_;
  std::multimap<HMENU, QMenu*> previous_;
};

// An owner-drawn item: its size comes from WM_MEASUREITEM and its picture from WM_DRAWITEM, both
// answered by the menu's owner window.
class OwnerDrawnItem final : public QWidget {
 public:
  OwnerDrawnItem(QMenu* menu, QAction* action, HMENU h, HWND owner, const Item& item)
      : QWidget(menu), menu_(menu), action_(action), menuHandle_(h), owner_(owner), item_(item) {
    MEASUREITEMSTRUCT mi{ODT_MENU, 0, item.id, 0, 0, item.data};
    GuardedMenuCall([&] {
      if (owner_ && IsWindow(owner_)) SendMessage(owner_, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
    });
    // The measured width is the least: the item spans the popup's width, as the other items do.
    measured_ = QSize(static_cast<int>(std::max<UINT>(mi.itemWidth, 1)), static_cast<int>(std::max<UINT>(mi.itemHeight, 1)));
    setMinimumWidth(measured_.width());
    setFixedHeight(measured_.height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    openedAt_ = QCursor::pos();
    setMouseTracking(true);
    QObject::connect(menu, &QMenu::hovered, this, [this](QAction*) { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const int w = width(), h = height();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT r{0, 0, w, h};
    FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
    UINT state = 0;
    if (menu_->activeAction() == action_ || underMouse() || hasFocus()) state |= ODS_SELECTED;
    if (!action_->isEnabled()) state &= ~ODS_SELECTED;
    if (item_.flags & (MF_GRAYED | MF_DISABLED)) state |= ODS_GRAYED | ODS_DISABLED;
    if (item_.flags & MF_CHECKED) state |= ODS_CHECKED;
    DRAWITEMSTRUCT di{ODT_MENU, 0, item_.id, ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(menuHandle_), dc, r, item_.data};
    GuardedMenuCall([&] {
      if (owner_ && IsWindow(owner_)) SendMessage(owner_, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
    });
    const QImage image = platform::internal::BitmapOf(bitmap);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
  }
  QSize sizeHint() const override { return measured_; }
  QSize minimumSizeHint() const override { return measured_; }
  void enterEvent(QEvent*) override {
    if (menu_->actions().contains(action_)) menu_->setActiveAction(action_);
    else action_->hover();  // a cell of a palette: the owner hears of it as of a menu item
    update();
  }
  void leaveEvent(QEvent*) override { update(); }
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    pressed_ = true;
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    // The release of the press that opened the popup chooses nothing unless the pointer was dragged
    // onto the item.
    const bool dragged = (e->globalPos() - openedAt_).manhattanLength() > QApplication::startDragDistance();
    if (pressed_ || dragged) Choose();
    pressed_ = false;
  }
  void keyPressEvent(QKeyEvent* e) override {
    // Enter chooses the item; the arrows and the other keys stay with the popup.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
      e->accept();
      Choose();
      return;
    }
    e->ignore();
  }

 private:
  void Choose() {
    if (!action_->isEnabled()) return;
    action_->trigger();
    // The choice closes the whole chain of popups.
    for (QWidget* p = menu_; p; p = p->parentWidget()) {
      auto* m = qobject_cast<QMenu*>(p);
      if (!m) break;
      m->hide();
    }
  }

  QMenu* menu_;
  QAction* action_;
  HMENU menuHandle_;
  HWND owner_;
  Item item_;
  QSize measured_;
  QPoint openedAt_;
  bool pressed_ = false;
};

QString ItemText(const Item& it) {
  QString t = FromCp1251(it.text.c_str());
  return t;
}

// The item's action: it posts or keeps the chosen id and tells the owner when the pointer is over it.
void WireAction(QAction* a, const Item& it, HWND owner, HMENU h, const ChosenSink& chosen) {
  a->setData(static_cast<uint>(it.id));
  a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
  if (it.flags & MF_CHECKED) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  if (it.flags & MF_DEFAULT) {
    QFont bold = a->font();
    bold.setBold(true);
    a->setFont(bold);
  }
  const UINT id = it.id;
  const UINT flags = it.flags;
  QObject::connect(a, &QAction::triggered, [owner, id, chosen] {
    if (chosen) *chosen = id;
    else if (owner && IsWindow(owner)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  });
  QObject::connect(a, &QAction::hovered, [owner, id, flags, h] {
    if (!owner || !IsWindow(owner)) return;
    try {
      SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(flags | MF_HILITE)),
                  reinterpret_cast<LPARAM>(h));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
  });
}

// A text cell of a menu in columns: a flat button that chooses its item.
class TextCell final : public QPushButton {
 public:
  TextCell(QMenu* menu, QAction* action) : QPushButton(action->text(), menu), menu_(menu), action_(action) {
    setFlat(true);
    setEnabled(action->isEnabled());
    setStyleSheet("text-align: left; padding: 2px 8px;");
    QObject::connect(this, &QPushButton::clicked, this, [this] {
      action_->trigger();
      for (QWidget* p = menu_; p; p = p->parentWidget()) {
        auto* m = qobject_cast<QMenu*>(p);
        if (!m) break;
        m->hide();
      }
    });
  }

 protected:
  void enterEvent(QEvent* e) override {
    action_->hover();
    QPushButton::enterEvent(e);
  }

 private:
  QMenu* menu_;
  QAction* action_;
};

// A menu whose items carry column breaks (MF_MENUBREAK) is shown as one grid: a new column starts at
// every item with a break.
void FillColumns(QMenu* qmenu, HMENU h, HWND owner, const std::vector<Item>& items, const ChosenSink& chosen) {
  auto* grid = new QWidget(qmenu);
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  int row = 0, column = 0;
  for (const Item& it : items) {
    if ((it.flags & MF_MENUBREAK) && row > 0) {
      ++column;
      row = 0;
    }
    if (it.flags & (MF_SEPARATOR)) continue;
    if (it.popup) continue;  // no submenus in a grid
    auto* a = new QAction(ItemText(it), grid);
    WireAction(a, it, owner, h, chosen);
    QWidget* cell = (it.flags & MF_OWNERDRAW) ? static_cast<QWidget*>(new OwnerDrawnItem(qmenu, a, h, owner, it))
                                              : static_cast<QWidget*>(new TextCell(qmenu, a));
    cell->setParent(grid);
    layout->addWidget(cell, row++, column);
  }
  auto* wa = new QWidgetAction(qmenu);
  wa->setDefaultWidget(grid);
  qmenu->addAction(wa);
}

void FillQtMenu(QMenu* qmenu, HMENU h, HWND owner, int position, bool notify, const ChosenSink& chosen) {
  if (notify && owner && IsWindow(owner)) {
    try {
      SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), MAKELPARAM(static_cast<WORD>(position), 0));
    } catch (...) {
      platform::internal::HoldException(std::current_exception());
    }
  }
  qmenu->clear();
  SubMenus subs(qmenu);
  std::vector<Item> items;
  {
    Lock lock(MenuStoreOf().mutex);
    if (Menu* m = FindLocked(h)) items = m->items;
  }
  // A grid has no submenus: a menu with column breaks and submenus (the units menu of value fields) is
  // shown as one column, so that every submenu stays reachable.
  if (std::any_of(items.begin(), items.end(), [](const Item& it) { return (it.flags & MF_MENUBREAK) != 0; }) &&
      std::none_of(items.begin(), items.end(), [](const Item& it) { return it.popup != nullptr; })) {
    FillColumns(qmenu, h, owner, items, chosen);
    return;
  }
  int pos = 0;
  for (const Item& it : items) {
    if (it.flags & MF_SEPARATOR) {
      qmenu->addSeparator();
    } else if (it.popup) {
      QMenu* sub = subs.For(it.popup, ItemText(it), owner, pos, chosen);
      qmenu->addMenu(sub);
      sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
    } else {
      QAction* a = nullptr;
      if (it.flags & MF_OWNERDRAW) {
        auto* wa = new QWidgetAction(qmenu);
        wa->setDefaultWidget(new OwnerDrawnItem(qmenu, wa, h, owner, it));
        qmenu->addAction(wa);
        a = wa;
      } else {
        a = qmenu->addAction(ItemText(it));
      }
      WireAction(a, it, owner, h, chosen);
    }
    ++pos;
  }
}

// The bar of a top-level window: its QMenuBar, rebuilt from the window's menu.
class BarWidget final : public QMenuBar {
 public:
  BarWidget(HWND top, QWidget* parent) : QMenuBar(parent), top_(top) {
    setNativeMenuBar(false);
    if (parent) parent->installEventFilter(this);
  }

  void Rebuild() {
    clear();
    SubMenus subs(this);
    HMENU h = GetMenu(top_);
    std::vector<Item> items;
    {
      Lock lock(MenuStoreOf().mutex);
      if (Menu* m = FindLocked(h)) items = m->items;
    }
    int pos = 0;
    for (const Item& it : items) {
      if (it.flags & MF_SEPARATOR) {
        ++pos;
        continue;
      }
      if (it.popup) {
        QMenu* sub = subs.For(it.popup, ItemText(it), top_, pos, nullptr, true);
        addMenu(sub);
        sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
      } else {
        QAction* a = addAction(ItemText(it));
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        const UINT id = it.id;
        HWND top = top_;
        QObject::connect(a, &QAction::triggered, [top, id] {
          if (IsWindow(top)) PostMessage(top, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        });
      }
      ++pos;
    }
    FitToParent();
  }

  void FitToParent() {
    if (QWidget* p = parentWidget()) {
      const int h = sizeHint().height();
      if (geometry() != QRect(0, 0, p->width(), h)) setGeometry(0, 0, p->width(), h);
    }
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    ActivateWindowOfBar(top_);
    QMenuBar::mousePressEvent(e);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parentWidget() && e->type() == QEvent::Resize) FitToParent();
    return QMenuBar::eventFilter(watched, e);
  }

 private:
  HWND top_;
};

BarWidget* MenuBarOf(HWND top) {
  HWND strip = nullptr;
  {
    Lock lock(MenuStoreOf().mutex);
    const auto it = MenuStoreOf().bars.find(top);
    if (it != MenuStoreOf().bars.end()) strip = it->second;
  }
  if (!strip || !IsWindow(strip)) return nullptr;
  return dynamic_cast<BarWidget*>(WidgetOf(strip));
}

LRESULT BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCDESTROY) {
    Lock lock(MenuStoreOf().mutex);
    for (auto it = MenuStoreOf().bars.begin(); it != MenuStoreOf().bars.end(); ++it) {
      if (it->second == hwnd) {
        MenuStoreOf().bars.erase(it);
        break;
      }
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void RegisterBarClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BarProc;
    wc.lpszClassName = "VeltoMenuBar";
    platform::internal::RegisterSystemClass(wc, [](HWND hwnd, const CREATESTRUCT& cs, QWidget* parent) -> QWidget* {
      (void)hwnd;
      return new BarWidget(cs.hwndParent, parent);
    });
  });
}

void ShowMenuOn(HWND top, HMENU menu) {
  if (!IsUiThread()) {
    platform::internal::RunOnUiThread([top, menu] { ShowMenuOn(top, menu); });
    return;
  }
  if (!IsWindow(top) || !WidgetOf(top)) return;
  HWND strip = nullptr;
  {
    Lock lock(MenuStoreOf().mutex);
    const auto it = MenuStoreOf().bars.find(top);
    if (it != MenuStoreOf().bars.end() && IsWindow(it->second)) strip = it->second;
  }
  if (!menu) {
    if (strip) DestroyWindow(strip);
    return;
  }
  if (!strip) {
    RegisterBarClass();
    RECT r{};
    GetClientRect(top, &r);
    strip = CreateWindowEx(WS_EX_NOPARENTNOTIFY, "VeltoMenuBar", "", WS_CHILD | WS_VISIBLE, 0, 0, r.right, 24, top,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(0xFFF0)), nullptr, nullptr);
    if (!strip) return;
    Lock lock(MenuStoreOf().mutex);
    MenuStoreOf().bars[top] = strip;
  }
  if (auto* bar = dynamic_cast<BarWidget*>(WidgetOf(strip))) bar->Rebuild();
}

// Rebuilds the bars that show the menu (or a menu that holds it) at the next turn of the UI thread.
void RefreshBarsShowing(HMENU changed) {
  std::vector<HWND> tops;
  {
    Lock lock(MenuStoreOf().mutex);
    for (const auto& [top, strip] : MenuStoreOf().bars) {
      HMENU shown = GetMenu(top);
      // A bar whose rebuild is queued already shows this change too when it is rebuilt.
      if (shown && !MenuStoreOf().rebuildsDue.count(top) && ContainsLocked(shown, changed)) tops.push_back(top);
    }
    if (tops.empty() || !QCoreApplication::instance()) return;
    MenuStoreOf().rebuildsDue.insert(tops.begin(), tops.end());
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [tops] {
        {
          Lock lock(MenuStoreOf().mutex);
          for (HWND top : tops) MenuStoreOf().rebuildsDue.erase(top);
        }
        for (HWND top : tops) {
          if (BarWidget* bar = MenuBarOf(top)) bar->Rebuild();
        }
      },
      Qt::QueuedConnection);
}

struct HandlerInstaller {
  HandlerInstaller() {
    platform::internal::SetMenuBarHandler([](HWND top, HMENU menu) { ShowMenuOn(top, menu); });
  }
};
const HandlerInstaller g_menuHandlers;

bool ModifyByPosition(HMENU menu, UINT position, UINT flags, const std::function<void(Menu&, std::size_t)>& fn) {
  {
    Lock lock(MenuStoreOf().mutex);
    std::vector<std::pair<HMENU, std::size_t>> found;
    FindItemsLocked(menu, position, flags, false, &found);
    if (found.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    fn(*FindLocked(found[0].first), found[0].second);
    MenusChangedLocked();
  }
  RefreshBarsShowing(menu);
  return true;
}

}  // namespace

void platform::internal::RegisterMenuClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::internal::SetMenuBarHandler([](HWND top, HMENU menu) { ShowMenuOn(top, menu); });
    RegisterBarClass();
  });
}

HMENU CreateMenu() {
  Lock lock(MenuStoreOf().mutex);
  return NewMenuLocked();
}

HMENU CreatePopupMenu() { return CreateMenu(); }

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
  platform::ResourceSet set;
  std::string language;
  if (!IS_INTRESOURCE(name) || !platform::GetResourceLibraryInfo(instance, &set, &language)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<platform::MenuResourceItem> items;
  const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  if (!platform::FindMenuResource(id, items, language.c_str())) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return FromResource(items);
}

BOOL DestroyMenu(HMENU menu) {
  {
    Lock lock(MenuStoreOf().mutex);
    if (!FindLocked(menu)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    DestroyLocked(menu);
  }
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  Lock lock(MenuStoreOf().mutex);
  return FindLocked(menu) != nullptr;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  {
    Lock lock(MenuStoreOf().mutex);
    Menu* m = FindLocked(menu);
    if (!m) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    m->items.push_back(MakeItem(flags, idOrPopup, text));
    MenusChangedLocked();
  }
  RefreshBarsShowing(menu);
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  {
    Lock lock(MenuStoreOf().mutex);
    Menu* m = FindLocked(menu);
    if (!m) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (flags & MF_BYPOSITION) {
      const std::size_t at = position == 0xFFFFFFFFu ? m->items.size() : std::min<std::size_t>(position, m->items.size());
      m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), MakeItem(flags & ~MF_BYPOSITION, idOrPopup, text));
    } else {
      std::vector<std::pair<HMENU, std::size_t>> found;
      FindItemsLocked(menu, position, MF_BYCOMMAND, false, &found);
      if (found.empty()) {
        m->items.push_back(MakeItem(flags, idOrPopup, text));
      } else {
        Menu* owner = FindLocked(found[0].first);
        owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(found[0].second),
                            MakeItem(flags, idOrPopup, text));
      }
    }
    MenusChangedLocked();
  }
  RefreshBarsShowing(menu);
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  return ModifyByPosition(menu, position, flags, [&](Menu& m, std::size_t i) {
    Item it = MakeItem(flags & ~MF_BYPOSITION, idOrPopup, text);
    // An item turned owner-drawn keeps its text for GetMenuString and for the entry of its submenu.
    if ((it.flags & MF_OWNERDRAW) && it.text.empty()) it.text = m.items[i].text;
    m.items[i] = std::move(it);
  }) ? TRUE : FALSE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  return ModifyByPosition(menu, position, flags, [](Menu& m, std::size_t i) {
    m.items.erase(m.items.begin() + static_cast<std::ptrdiff_t>(i));
  }) ? TRUE : FALSE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  return ModifyByPosition(menu, position, flags, [](Menu& m, std::size_t i) {
    const HMENU popup = m.items[i].popup;
    m.items.erase(m.items.begin() + static_cast<std::ptrdiff_t>(i));
    if (popup) DestroyLocked(popup);
  }) ? TRUE : FALSE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Lock lock(MenuStoreOf().mutex);
  Menu* m = FindLocked(menu);
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<std::size_t>(position)].popup;
}

int GetMenuItemCount(HMENU menu) {
  Lock lock(MenuStoreOf().mutex);
  Menu* m = FindLocked(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  Lock lock(MenuStoreOf().mutex);
  Menu* m = FindLocked(menu);
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return 0xFFFFFFFFu;
  const Item& it = m->items[static_cast<std::size_t>(position)];
  return it.popup ? 0xFFFFFFFFu : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Lock lock(MenuStoreOf().mutex);
  std::vector<std::pair<HMENU, std::size_t>> found;
  FindItemsLocked(menu, item, flags, false, &found);
  if (found.empty()) return 0xFFFFFFFFu;
  const Item& it = FindLocked(found[0].first)->items[found[0].second];
  return it.flags;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  Lock lock(MenuStoreOf().mutex);
  std::vector<std::pair<HMENU, std::size_t>> found;
  FindItemsLocked(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, false, &found);
  Menu* m = FindLocked(menu);
  if (found.empty() || !m || found[0].first != menu) return FALSE;
  for (Item& it : m->items) it.flags &= ~MF_DEFAULT;
  m->items[found[0].second].flags |= MF_DEFAULT;
  return TRUE;
}

ULONG_PTR platform::GetMenuItemData(HMENU menu, UINT item, UINT flags) {
  Lock lock(MenuStoreOf().mutex);
  std::vector<std::pair<HMENU, std::size_t>> found;
  FindItemsLocked(menu, item, flags, false, &found);
  if (found.empty()) return 0;
  const Item& it = FindLocked(found[0].first)->items[found[0].second];
  return (it.flags & MF_OWNERDRAW) ? it.data : 0;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int bufferMax, UINT flags) {
  Lock lock(MenuStoreOf().mutex);
  std::vector<std::pair<HMENU, std::size_t>> found;
  FindItemsLocked(menu, item, flags, false, &found);
  if (found.empty()) {
    if (buffer && bufferMax > 0) buffer[0] = '\0';
    return 0;
  }
  const std::string& text = FindLocked(found[0].first)->items[found[0].second].text;
  if (!buffer || bufferMax <= 0) return static_cast<int>(text.size());
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferMax - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

namespace {

// Changes the given flag bits of every item with the command (or the one item at the position);
// returns the first item's previous bits, or 0xFFFFFFFF when there is none.
DWORD ChangeFlags(HMENU menu, UINT item, UINT how, UINT mask, UINT value) {
  DWORD previous = 0xFFFFFFFFu;
  {
    Lock lock(MenuStoreOf().mutex);
    FoundItems found;
    FindItemsLocked(menu, item, how, true, &found);
    if (found.empty()) return previous;
    bool changed = false;
    for (std::size_t k = 0; k < found.size(); ++k) {
      Item& it = FindLocked(found[k].first)->items[found[k].second];
      if (k == 0) previous = it.flags & mask;
      const UINT flags = (it.flags & ~mask) | (value & mask);
      changed = changed || flags != it.flags;
      it.flags = flags;
    }
    if (!changed) return previous;
  }
  RefreshBarsShowing(menu);
  return previous;
}

}  // namespace

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  return ChangeFlags(menu, item, check & MF_BYPOSITION, MF_CHECKED, check);
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  return ChangeFlags(menu, item, enable & MF_BYPOSITION, MF_GRAYED | MF_DISABLED, enable);
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  HMENU menu = GetMenu(hwnd);
  if (IsUiThread()) {
    ShowMenuOn(hwnd, menu);
  } else if (QCoreApplication::instance()) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [hwnd, menu] { ShowMenuOn(hwnd, menu); },
                              Qt::QueuedConnection);
  }
  return TRUE;
}

namespace {
// F1 over an open pop-up menu asks its owner for help on the highlighted item (WM_HELP with
// HELPINFO_MENUITEM and the menu); the owner knows the item from its last WM_MENUSELECT.
class MenuHelpKey final : public QObject {
 public:
  MenuHelpKey(HMENU menu, HWND owner) : menu_(menu), owner_(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1) return QObject::eventFilter(watched, e);
    if (owner_ && IsWindow(owner_)) {
      HELPINFO info{sizeof(HELPINFO), HELPINFO_MENUITEM, 0, reinterpret_cast<HANDLE>(menu_), 0, {}};
      GetCursorPos(&info.MousePos);
      try {
        SendMessage(owner_, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      } catch (...) {
        platform::internal::HoldException(std::current_exception());
      }
    }
    return true;
  }

 private:
  HMENU menu_;
  HWND owner_;
};
}  // namespace

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsUiThread() || platform::IsHeadless()) return (flags & TPM_RETURNCMD) ? 0 : TRUE;
  QMenu qmenu(WidgetOf(owner));
  // An item of id 0 is a choice too (palettes number their items from 0): "nothing chosen" is kept apart.
  constexpr UINT kNothingChosen = ~0u;
  auto sink = std::make_shared<UINT>(kNothingChosen);
  FillQtMenu(&qmenu, menu, owner, 0, !(flags & TPM_NONOTIFY), sink);
  MenuHelpKey help(menu, owner);
  qmenu.installEventFilter(&help);
  qmenu.exec(QPoint(x, y));
  qmenu.removeEventFilter(&help);
  platform::internal::RethrowHeldException();
  const UINT chosen = *sink;
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen == kNothingChosen ? 0 : chosen);
  if (chosen != kNothingChosen && owner && IsWindow(owner))
    PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------------
// Accelerators

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Lock lock(MenuStoreOf().mutex);
  auto& menus = MenuStoreOf().systemMenus;
  auto it = menus.find(hwnd);
  if (it != menus.end() && !FindLocked(it->second)) {
    menus.erase(it);
    it = menus.end();
  }
  if (revert) {
    if (it != menus.end()) {
      DestroyLocked(it->second);
      menus.erase(it);
    }
    return nullptr;
  }
  if (it != menus.end()) return it->second;
  const HMENU menu = NewMenuLocked();
  Menu* m = FindLocked(menu);
  // In the interface's language, in the words the toolkit gives the same items of a child window's menu.
  const auto text = [](const char* source) {
    return platform::internal::ToCp1251(QCoreApplication::translate("QMdiSubWindow", source));
  };
  m->items.push_back(MakeItem(MF_STRING, SC_RESTORE, text("&Restore").c_str()));
  m->items.push_back(MakeItem(MF_STRING, SC_MINIMIZE, text("Mi&nimize").c_str()));
  m->items.push_back(MakeItem(MF_STRING, SC_MAXIMIZE, text("Ma&ximize").c_str()));
  m->items.push_back(MakeItem(MF_SEPARATOR, 0, nullptr));
  m->items.push_back(MakeItem(MF_STRING, SC_CLOSE, text("&Close").c_str()));
  MenusChangedLocked();
  menus.emplace(hwnd, menu);
  return menu;
}

// The window menu of a top-level window brought up from the keyboard: the window manager draws the
// caption of a top-level window and its own menu there, which lacks the items the program put into the
// window's menu (GetSystemMenu). Alt+Space pops this one up at the window's client corner; an item chosen
// comes back to the window as WM_SYSCOMMAND with its id, as a choice from the caption's menu would.
void platform::internal::TrackWindowMenu(HWND hwnd) {
  if (!IsWindow(hwnd) || !IsUiThread() || platform::IsHeadless()) return;
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  if (!menu) return;
  const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  const bool iconic = IsIconic(hwnd), zoomed = IsZoomed(hwnd);
  EnableMenuItem(menu, SC_RESTORE, MF_BYCOMMAND | (iconic || zoomed ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | (!iconic && (style & WS_MINIMIZEBOX) ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(menu, SC_MAXIMIZE, MF_BYCOMMAND | (!zoomed && (style & WS_MAXIMIZEBOX) ? MF_ENABLED : MF_GRAYED));
  POINT corner{0, 0};
  ClientToScreen(hwnd, &corner);
  // The menu's own owner hears nothing of it (WM_INITMENUPOPUP would be taken for one of its own menus).
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, corner.x, corner.y, 0, hwnd, nullptr));
  if (chosen && IsWindow(hwnd)) SendMessage(hwnd, WM_SYSCOMMAND, chosen, 0);
}

namespace {
// Alt+Space anywhere in a top-level window of the layer that has a window menu (WS_SYSMENU), whichever of
// its controls holds the focus, asks the window for its menu (WM_SYSCOMMAND SC_KEYMENU with ' '), through
// the program's loop as the key's message would come.
class WindowMenuKey final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Space || (k->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier || k->isAutoRepeat())
      return false;
    QWidget* top = static_cast<QWidget*>(watched)->window();
    HWND window = top ? platform::internal::HwndOfWidget(top) : nullptr;
    if (!window || !IsWindow(window) || !IsWindowEnabled(window)) return false;
    const auto style = static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE));
    if ((style & WS_CHILD) || !(style & WS_SYSMENU)) return false;
    PostMessage(window, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    return true;
  }
};
}  // namespace

void platform::internal::InstallWindowMenuKey() {
  static WindowMenuKey* filter = nullptr;
  if (filter || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  filter = new WindowMenuKey;
  QCoreApplication::instance()->installEventFilter(filter);
}

bool platform::internal::IsSystemCloseGrayed(HWND hwnd) {
  Lock lock(MenuStoreOf().mutex);
  const auto it = MenuStoreOf().systemMenus.find(hwnd);
  if (it == MenuStoreOf().systemMenus.end()) return false;
  std::vector<std::pair<HMENU, std::size_t>> found;
  FindItemsLocked(it->second, SC_CLOSE, MF_BYCOMMAND, false, &found);
  if (found.empty()) return false;
  return (FindLocked(found[0].first)->items[found[0].second].flags & (MF_GRAYED | MF_DISABLED)) != 0;
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock(MenuStoreOf().mutex);
  auto& s = MenuStoreOf();
  s.nextAccel += 0x10;
  const HACCEL h = reinterpret_cast<HACCEL>(s.nextAccel);
  s.accelerators.emplace(h, std::vector<ACCEL>(entries, entries + count));
  return h;
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
  platform::ResourceSet set;
  std::string language;
  if (!IS_INTRESOURCE(name) || !platform::GetResourceLibraryInfo(instance, &set, &language)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<platform::AcceleratorResource> table;
  const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  if (!platform::FindAcceleratorResource(id, table, language.c_str()) || table.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::vector<ACCEL> entries;
  for (const auto& r : table) entries.push_back(ACCEL{r.flags, r.key, r.command});
  return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  Lock lock(MenuStoreOf().mutex);
  return MenuStoreOf().accelerators.erase(table) ? TRUE : FALSE;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return 0;
  std::vector<ACCEL> entries;
  {
    Lock lock(MenuStoreOf().mutex);
    const auto it = MenuStoreOf().accelerators.find(table);
    if (it == MenuStoreOf().accelerators.end()) return 0;
    entries = it->second;
  }
  // The modifiers held when the key was pressed, where the message tells them.
  const bool known = (msg->lPrivate & kMsgModifiersKnown) != 0;
  const bool ctrl = known ? (msg->lPrivate & kMsgControl) != 0 : GetKeyState(VK_CONTROL) < 0;
  const bool shift = known ? (msg->lPrivate & kMsgShift) != 0 : GetKeyState(VK_SHIFT) < 0;
  const bool alt = known ? (msg->lPrivate & kMsgAlt) != 0 : GetKeyState(VK_MENU) < 0;
  for (const ACCEL& a : entries) {
    if (!(a.fVirt & FVIRTKEY) || a.key != static_cast<WORD>(msg->wParam)) continue;
    if (ctrl != ((a.fVirt & FCONTROL) != 0) || shift != ((a.fVirt & FSHIFT) != 0) || alt != ((a.fVirt & FALT) != 0)) continue;
    if (!IsWindow(hwnd)) return 0;
    const UINT state = GetMenu(hwnd) ? GetMenuState(GetMenu(hwnd), a.cmd, MF_BYCOMMAND) : 0xFFFFFFFFu;
    if (state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED))) return 1;
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

int platform::MenuBarHeight(HWND window) {
  HWND strip = nullptr;
  {
    Lock lock(MenuStoreOf().mutex);
    const auto it = MenuStoreOf().bars.find(window);
    if (it != MenuStoreOf().bars.end()) strip = it->second;
  }
  if (!strip || !IsWindow(strip) || !IsWindowVisible(strip)) return 0;
  RECT r{};
  GetWindowRect(strip, &r);
  return r.bottom - r.top;
}
