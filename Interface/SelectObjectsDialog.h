// The object selection dialog: a model tree of the root assembly's objects of a required type with a
// "Выбрать" button under it. The chosen objects compatible with the type are appended to the caller's
// list; closing the dialog otherwise appends nothing.
#pragma once

#include <QtWidgets/QDialog>

#include <list>

class mvkPassport;
class QPushButton;
class QVeltoTree;
struct UnitsFilter;

namespace velto::iface {

// What the tree offers besides the type: objects numbered up to `highest` (−1: no limit), a units
// filter (or null) and a sub-kind (0: any).
struct SelectionFilter {
  int highest = -1;
  const UnitsFilter* units = nullptr;
  int subKind = 0;
};

class dlgSelectObjects : public QDialog {
 public:
  // Builds the dialog (without running it).
  dlgSelectObjects(mvkPassport* root, std::list<mvkPassport*>* result, bool multiple, QWidget* parent, int type,
                   const SelectionFilter* filter);
  // Builds and runs the dialog; the caller reads its list afterwards.
  static void Choose(mvkPassport* root, std::list<mvkPassport*>* result, bool multiple, QWidget* parent, int type,
                     const SelectionFilter* filter);

  void Select();

  QVeltoTree* Tree() const { return tree_; }
  QPushButton* SelectButton() const { return button_; }

 private:
  QVeltoTree* tree_ = nullptr;
  QPushButton* button_ = nullptr;
  int type_;
  std::list<mvkPassport*>* result_;
};

}  // namespace velto::iface
