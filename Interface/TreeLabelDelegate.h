// The label editor of the object trees (the reference book and the tree windows): a label typed over an
// item renames or re-points the item's object (objman::ApplyObjectLabel, seen from the parent item's
// object); a refused text opens the editor again with what was typed.
#pragma once

#include <QtWidgets/QStyledItemDelegate>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class mvkPassport;

namespace velto::iface {

class TreeLabelDelegate : public QStyledItemDelegate {
 public:
  using ItemObjectFn = std::function<mvkPassport*(const QTreeWidgetItem*)>;
  // `objectRole`: the item data role that carries the object. `renaming`, when given, is set while the
  // change is announced to the windows (6036), so that the tree leaves its own item to this editor;
  // `applied` runs after an item took its new label (e.g. relabelling the trees that may show it).
  TreeLabelDelegate(QTreeWidget* tree, ItemObjectFn itemObject, int objectRole, bool* renaming = nullptr,
                    std::function<void()> applied = {});

  // Applies the text to the item's object; the LabelEditOutcome kind (unchanged without an object).
  int Apply(QTreeWidgetItem* item, const QString& text) const;

  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 private:
  QTreeWidget* tree_;
  ItemObjectFn itemObject_;
  int objectRole_;
  bool* renaming_;
  std::function<void()> applied_;
  mutable QString retyped_;
};

}  // namespace velto::iface
