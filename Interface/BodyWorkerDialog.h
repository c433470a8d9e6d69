// The body worker dialog: the bodies of the work assembly in a tree, the objects attached to the selected
// body in a list. While it is open, a picked object (the program-wide "picked object changed" broadcast)
// is attached to the selected body after the checks and questions of AttachToBody; the button
// "Free the object" gives the selected objects back to their owners. One dialog at a time; a run or the
// closing of the project closes it.
#pragma once

#include "Interface/WorkspaceDialog.h"

#include <vector>

class mvkPassport;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velto::iface {

class dlgBodyWorker : public WorkspaceDialog {
 public:
  dlgBodyWorker(QWidget* parent, mvkPassport* preselect);
  ~dlgBodyWorker() override;

  // The dialog open now; null when none.
  static dlgBodyWorker* Current();

  // The body of the selected tree item (null when the item is no body).
  mvkPassport* SelectedBody() const;
  // Selects the body's tree item; false when the body is not in the tree.
  bool SelectBody(mvkPassport* body);
  // Attaches the picked object to the selected body (the broadcast's handling); true when it was
  // attached.
  bool OnPicked(mvkPassport* object);
  // Frees the selected list items, last first; stops at the first that cannot be freed.
  void FreeSelected();
  // The broadcasts the dialog takes (picked object, highlight, project closing, research begins).
  void OnBroadcast(unsigned message, unsigned long long wParam, long long lParam);
  // The objects of the list, in its order.
  std::vector<mvkPassport*> Listed() const;

  QTreeWidget* Tree() const { return tree_; }
  QListWidget* List() const { return list_; }
  QPushButton* FreeButton() const { return free_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void closeEvent(class QCloseEvent* e) override;

 private:
  // Closing: the dialog stops taking broadcasts and gives back what it held (once).
  void Teardown();
  void FillTree(mvkPassport* preselect);
  void FillList();
  void AddListItem(mvkPassport* object);

  QTreeWidget* tree_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* free_ = nullptr;
  QPushButton* close_ = nullptr;
  bool open_ = true;
  void* relay_ = nullptr;  // the window that takes the broadcasts for the dialog
  bool echo_ = false;      // set while the dialog itself changes the list's selection
};

}  // namespace velto::iface
