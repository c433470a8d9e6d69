// The access filter of the root assembly: which kinds of objects, and which objects by name, the object
// trees and lists of the program offer. The dialog works on a copy of the filter; OK replaces the
// assembly's filter with it (the project becomes modified when anything differs), Cancel leaves it.
// While the dialog is open the trees offer every object, its own tree included.
#pragma once

#include "platform/WinTypes.h"

#include <QtWidgets/QDialog>

#include <vector>

class assembly;
class mvkPassport;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct AssemblyFilter;

namespace velto::iface {

class dlgAssemblyFilter : public QDialog {
 public:
  dlgAssemblyFilter(QWidget* parent, assembly* target);
  ~dlgAssemblyFilter() override;

  // The kinds of the check boxes, in their order.
  static const std::vector<int>& Kinds();
  QCheckBox* KindBox(int kind) const;
  QCheckBox* Active() const { return active_; }
  QTreeWidget* Tree() const { return tree_; }
  QListWidget* Listed() const { return listed_; }
  QComboBox* KindChoice() const { return kindChoice_; }
  QPushButton* Button(const char* name) const;
  // The objects of the list, in list order.
  std::vector<mvkPassport*> ListedObjects() const;

 private:
  void FillTree();
  void FillBranch(QTreeWidgetItem* item, mvkPassport* container);
  // Adds the object (and with `branch` everything below it in the tree) to the list; a system object is
  // refused with a message.
  bool AddToList(mvkPassport* object);
  void AddBranch(QTreeWidgetItem* item);
  void ShowKinds(const AssemblyFilter& f);
  void Apply();

  assembly* target_;
  std::vector<QCheckBox*> kindBoxes_;
  QCheckBox* active_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QListWidget* listed_ = nullptr;
  QComboBox* kindChoice_ = nullptr;
};

}  // namespace velto::iface

// Runs the filter dialog of the current project's root assembly (owned by `parent`); nothing without a
// project or while the root's filter is fixed. Returns 1.
int OpenAssemblyFilterDialog(HWND parent);
