// The parameter dialog of an assembly: the assembly and its objects in a tree, each item showing the
// object's name, or for a bound object the name, "=" and the full name of the object it stands for. While
// it is open, a picked object (the program-wide "picked object changed" broadcast) is bound to the
// selected object when its kind may stand there and it comes earlier in the project; "Remove the binding"
// gives the selected object its own value back. One dialog at a time; a run or the closing of the project
// closes it.
#pragma once

#include "Interface/WorkspaceDialog.h"

class mvkPassport;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velto::iface {

class dlgFormParameter : public WorkspaceDialog {
 public:
  dlgFormParameter(QWidget* parent, mvkPassport* assemblyObject);
  ~dlgFormParameter() override;

  // The dialog open now; null when none.
  static dlgFormParameter* Current();

  mvkPassport* SelectedObject() const;
  // Selects the object's item; false when it is not in the tree.
  bool SelectObject(mvkPassport* object);
  // Binds the selected object to the picked one; true when bound.
  bool OnPicked(mvkPassport* object);
  // Removes the selected object's binding; true when removed.
  bool RemoveBinding();
  void OnBroadcast(unsigned message, long long lParam);
  // The text of the object's item (empty when it has none).
  QString ItemText(mvkPassport* object) const;

  QTreeWidget* Tree() const { return tree_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void closeEvent(class QCloseEvent* e) override;

 private:
  // Closing: the dialog stops taking broadcasts and gives back what it held (once).
  void Teardown();
  void SelectionChanged();
  void ShowItem(QTreeWidgetItem* item);

  QTreeWidget* tree_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* close_ = nullptr;
  bool open_ = true;
  void* relay_ = nullptr;  // the window that takes the broadcasts for the dialog
};

}  // namespace velto::iface
