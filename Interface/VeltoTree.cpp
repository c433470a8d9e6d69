#include "Interface/VeltoTree.h"

#include "model/ModelBridge.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>

namespace {

constexpr int kIconSize = 24;

const BridgeCallbacks& Bridge() { return velto::model::GetBridgeCallbacks(); }

void Show(QTreeWidgetItem* item, const ObjectDescription& d) {
  item->setText(0, QString::fromStdString(d.name));
  QFont f = item->font(0);
  f.setWeight(d.readOnly ? QFont::Bold : QFont::Normal);
  item->setFont(0, f);
  item->setIcon(0, MarkIcon(d));
  item->setToolTip(0, QString::fromStdString(d.comment));
}

}  // namespace

QIcon MarkIcon(const ObjectDescription& d) {
  QPixmap picture(kIconSize, kIconSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  for (const std::string& mark : d.marks) {
    const QPixmap image(QStringLiteral(":/type/") + QString::fromStdString(mark) + QStringLiteral(".png"));
    if (!image.isNull()) painter.drawPixmap(0, 0, image);
  }
  painter.end();
  return QIcon(picture);
}

QVeltoTree::QVeltoTree() {
  setObjectName(QStringLiteral("QVeltoTree"));
  setHeaderHidden(true);
  setIconSize(QSize(kIconSize, kIconSize));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void QVeltoTree::Build(int type, int highest, const UnitsFilter* units, int subKind) {
  clear();
  ObjectDescription d;
  if (Bridge().describeForTrees) Bridge().describeForTrees(root, &d);
  auto* top = new QVeltoTreeItem(nullptr, root);
  Show(top, d);
  insertTopLevelItem(0, top);
  top->Fill(scope, type, highest, units, subKind);
  top->setExpanded(true);
}

void QVeltoTree::GetSelected(std::list<mvkPassport*>& out, int type) {
  for (QTreeWidgetItem* item : selectedItems()) {
    auto* v = dynamic_cast<QVeltoTreeItem*>(item);
    if (v == nullptr) continue;
    if (type == 0 || (Bridge().isCompatibleType && Bridge().isCompatibleType(type, v->Object())))
      out.push_back(v->Object());
  }
}

QVeltoTreeItem::QVeltoTreeItem(QVeltoTreeItem* parent, mvkPassport* object)
    : QTreeWidgetItem(0), parentItem_(parent), object_(object) {}

void QVeltoTreeItem::Fill(int scope, int type, int highest, const UnitsFilter* units, int subKind) {
  if (parentItem_ != nullptr) {
    ObjectDescription d;
    if (Bridge().describeForTrees) Bridge().describeForTrees(object_, &d);
    Show(this, d);
    parentItem_->addChild(this);
  }
  if (!Bridge().listObjects) return;
  std::list<mvkPassport*> listed;
  Bridge().listObjects(listed, object_, scope, type, highest, units, subKind);
  for (mvkPassport* o : listed) (new QVeltoTreeItem(this, o))->Fill(scope, type, highest, units, subKind);
}
