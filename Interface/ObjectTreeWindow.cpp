#include "Interface/ObjectTreeWindow.h"

#include "Interface/RefBook.h"
#include "Interface/TreeLabelDelegate.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/WindowShell.h"

#include "kvcore/kvstring.h"
#include "model/Passport.h"
#include "objman/RelationTrees.h"
#include "objman/TreeRename.h"
#include "ui/ObjectCommands.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QFont>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTreeWidgetItemIterator>

#include <vector>

namespace {

constexpr int kObjectRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

QString FromModelText(const kvstring& text) {
  QString out;
  for (const char c : text.str()) out += QChar(static_cast<uint>(Cp1251ToUnicode(static_cast<unsigned char>(c))));
  return out;
}

const char* RelationTitle(int mode) {
  switch (mode) {
    case 1: return "dependent objects";
    case 2: return "used objects";
    case 3: return "attached objects";
    default: return "contents";
  }
}

// Set while a tree window applies an edited label.
bool& TreeRenaming() {
  static bool renaming = false;
  return renaming;
}

}  // namespace

namespace {
std::vector<ObjectTreeWindow*>& Windows() {
  static std::vector<ObjectTreeWindow*> windows;
  return windows;
}
}  // namespace

const std::vector<ObjectTreeWindow*>& ObjectTreeWindow::OpenWindows() { return Windows(); }

namespace {
LRESULT CALLBACK TreeWindowRelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 6025 && message <= 6064) {
    for (ObjectTreeWindow* tree : ObjectTreeWindow::OpenWindows())
      if (tree->Relay() == hwnd) {
        tree->OnBroadcast(message, wParam, lParam);
        return 0;
      }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}
}  // namespace

ObjectTreeWindow::~ObjectTreeWindow() {
  std::erase(Windows(), this);
  if (relay_ && IsWindow(relay_)) DestroyWindow(relay_);
}

void ObjectTreeWindow::OnBroadcast(UINT message, WPARAM, LPARAM lParam) {
  auto* object = reinterpret_cast<mvkPassport*>(lParam);
  switch (message) {
    case velto::broadcast::kProjectClosing:
      root_ = nullptr;
      clear();
      close();
      break;
    case velto::broadcast::kResearchBegins:
    case velto::broadcast::kResearchEnds:
    case velto::broadcast::kObjectChanged:
      if (TreeRenaming() || !isVisible() || !root_) break;
      Refill();
      if (topLevelItemCount() == 0) close();
      break;
    case velto::broadcast::kObjectRemoved: {
      if (velto::iface::RefBookIgnoredMessage() == velto::broadcast::kObjectRemoved || !object) break;
      if (object == root_) {
        // The window's own object goes: so does the window.
        root_ = nullptr;
        clear();
        close();
        break;
      }
      std::vector<QTreeWidgetItem*> items;
      for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (ItemObject(*it) == object) items.push_back(*it);
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        QTreeWidgetItem* parent = (*it)->parent();
        delete *it;
        if (parent && parent->childCount() == 0) parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
      }
      if (topLevelItemCount() == 0) close();
      break;
    }
    default:
      break;
  }
}

void ObjectTreeWindow::Relabel() {
  for (QTreeWidgetItemIterator it(this); *it; ++it)
    if (mvkPassport* object = ItemObject(*it))
      (*it)->setText(0, FromModelText(velto::objman::RelationItemText(object, mode_, *it == topLevelItem(0))));
}

ObjectTreeWindow::ObjectTreeWindow(mvkPassport* object, int mode) : root_(object), mode_(mode) {
  Windows().push_back(this);
  setObjectName(QStringLiteral("ObjectTreeWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setHeaderHidden(true);
  setColumnCount(1);
  setItemDelegate(new velto::iface::TreeLabelDelegate(
      this, &ObjectTreeWindow::ItemObject, kObjectRole, &TreeRenaming(), [] {
        // Every tree, this one too, may show the object or formulas naming it under their old labels.
        for (ObjectTreeWindow* tree : ObjectTreeWindow::OpenWindows()) tree->Relabel();
      }));
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  kvstring name;
  if (object) object->GetFullName(name);
  setWindowTitle(FromModelText(name) + QStringLiteral("(") + QString::fromLatin1(RelationTitle(mode)) +
                 QStringLiteral(")"));
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (!item->data(0, kFilledRole).toBool()) FillBranch(item);
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    // A closed branch is filled again when it is opened next.
    if (item == topLevelItem(0)) return;
    qDeleteAll(item->takeChildren());
    item->setData(0, kFilledRole, false);
  });
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    mvkPassport* obj = ItemObject(item);
    const bool editable = obj && velto::objman::IsTreeLabelEditable(obj, mode_ == 1 || mode_ == 3);
    if (item) item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
  });
  Refill();
  resize(280, 320);
  relay_ = velto::iface::MakeRelayWindow("ObjectTreeRelay", "tree", TreeWindowRelayProc);
  if (kvShell && relay_) kvShell->AddOwnWindow(relay_, "tree");
}

mvkPassport* ObjectTreeWindow::ItemObject(const QTreeWidgetItem* item) {
  return item ? static_cast<mvkPassport*>(item->data(0, kObjectRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* ObjectTreeWindow::MakeItem(QTreeWidgetItem* parent, const velto::objman::RelationItem& relation) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, FromModelText(relation.text));
  item->setData(0, kObjectRole, QVariant::fromValue(static_cast<void*>(relation.object)));
  item->setData(0, kFilledRole, false);
  if (relation.bold) {
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
  }
  if (relation.object && relation.object->HasComment())
    item->setToolTip(0, FromModelText(relation.object->GetComment()));
  item->setChildIndicatorPolicy(relation.hasChildren ? QTreeWidgetItem::ShowIndicator
                                                     : QTreeWidgetItem::DontShowIndicator);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  if (parent)
    parent->addChild(item);
  else
    addTopLevelItem(item);
  return item;
}

void ObjectTreeWindow::FillBranch(QTreeWidgetItem* item) {
  mvkPassport* object = ItemObject(item);
  item->setData(0, kFilledRole, true);
  if (!object) return;
  for (const velto::objman::RelationItem& r : velto::objman::RelationBranch(object, mode_)) MakeItem(item, r);
}

void ObjectTreeWindow::Refill() {
  clear();
  if (!root_) return;
  QTreeWidgetItem* top = MakeItem(nullptr, velto::objman::RelationRoot(root_, mode_));
  FillBranch(top);
  if (top->childCount() > 0) top->setExpanded(true);
}

QTreeWidgetItem* ObjectTreeWindow::FindItem(mvkPassport* object) const {
  for (QTreeWidgetItemIterator it(const_cast<ObjectTreeWindow*>(this)); *it; ++it)
    if (ItemObject(*it) == object) return *it;
  return nullptr;
}

ObjectTreeWindow* OpenObjectTreeWindow(mvkPassport* object, int mode) {
  if (!object) return nullptr;
  auto* window = new ObjectTreeWindow(object, mode);
  window->show();
  return window;
}

const char* ObjectTreeWindow::MenuContext() const {
  switch (mode_) {
    case 1: return "refTree";
    case 2: return "usageTree";
    case 3: return "workerTree";
    default: return "tree";
  }
}

void ObjectTreeWindow::contextMenuEvent(QContextMenuEvent* event) {
  // The event comes from the viewport: its position is in the viewport's coordinates.
  QTreeWidgetItem* item = itemAt(event->pos());
  mvkPassport* object = item ? ItemObject(item) : nullptr;
  if (!object) return;
  setCurrentItem(item);
  velto::ui::ShowObjectPopupMenu(object, MenuContext());
  event->accept();
}
