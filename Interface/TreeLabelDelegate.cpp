#include "Interface/TreeLabelDelegate.h"

#include "kvcore/kvstring.h"
#include "model/Passport.h"
#include "objman/TreeRename.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeWidget>

#include <utility>

namespace velto::iface {
namespace {

// The item of a model index of any tree (QTreeWidget keeps the lookup to itself and its heirs).
struct TreeItemAccess : QTreeWidget {
  static QTreeWidgetItem* ItemOf(const QTreeWidget* tree, const QModelIndex& index) {
    return (tree->*(&TreeItemAccess::itemFromIndex))(index);
  }
};

}  // namespace

TreeLabelDelegate::TreeLabelDelegate(QTreeWidget* tree, ItemObjectFn itemObject, int objectRole, bool* renaming,
                                     std::function<void()> applied)
    : QStyledItemDelegate(tree),
      tree_(tree),
      itemObject_(std::move(itemObject)),
      objectRole_(objectRole),
      renaming_(renaming),
      applied_(std::move(applied)) {}

int TreeLabelDelegate::Apply(QTreeWidgetItem* item, const QString& text) const {
  mvkPassport* object = item ? itemObject_(item) : nullptr;
  if (!object) return velto::objman::LabelEditOutcome::kUnchanged;
  // The windows hear of the change (6036) while this item is still being edited: it is relabelled here.
  const bool was = renaming_ ? *renaming_ : false;
  if (renaming_) *renaming_ = true;
  const velto::objman::LabelEditOutcome out = velto::objman::ApplyObjectLabel(
      object, kvstring(platform::internal::ToCp1251(text)), itemObject_(item->parent()));
  if (renaming_) *renaming_ = was;
  if (out.kind == velto::objman::LabelEditOutcome::kApplied) {
    item->setText(0, platform::internal::FromCp1251(out.label.c_str()));
    item->setData(0, objectRole_, QVariant::fromValue(static_cast<void*>(out.object)));
    tree_->setCurrentItem(item);
    if (applied_) applied_();
  }
  return out.kind;
}

void TreeLabelDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line && !retyped_.isNull()) {
    line->setText(retyped_);
    line->selectAll();
    retyped_ = QString();
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void TreeLabelDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  QTreeWidgetItem* item = TreeItemAccess::ItemOf(tree_, index);
  if (!line || !item || !itemObject_(item) || line->text() == item->text(0)) return;
  const QString typed = line->text();
  if (Apply(item, typed) == velto::objman::LabelEditOutcome::kRefused) {
    QPointer<QTreeWidget> tree = tree_;
    QTimer::singleShot(0, tree_, [this, tree, item, typed] {
      if (!tree) return;
      retyped_ = typed;
      tree->editItem(item, 0);
    });
  }
}

}  // namespace velto::iface
