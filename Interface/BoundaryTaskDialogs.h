// The boundary-value task's editor ("BoundaryTask"): the task's name, the command run for each solution,
// the tolerances and the iteration count, the random starting points (their number and the ranges of
// the varied scalars), the varied scalars and the conditions with their targets. It works on its own
// rows and changes the project only when OK is accepted as a whole.
//
// The boundary-value task's run window ("BoundaryTaskRun"): the start (as often as the user asks; the
// targets edited in the conditions' list are used by the next solution), the stop, the error measure's
// plot box, the conditions (list 0: name, target, current value), the varied scalars (list 1: name,
// current value) and the restriction groups (list 2: the restricted variable, its current value), with
// check boxes that choose the diagram's curves over the recorded rows.
#pragma once

#include "Interface/StudyRunWindow.h"
#include "studies/BoundaryTask.h"

#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace velto::iface {

class BoundaryTaskDialog : public QDialog {
 public:
  BoundaryTaskDialog(QWidget* parent, BoundaryTask* task);

  // The tree feeds the varied scalars (true) or the conditions (false).
  void SetVariedMode(bool varied);
  // Adds the tree's current object to the list of the mode; false when it was refused (with a box).
  bool AddSelected();
  // Puts an object under the tree's caret (found in the tree by its object).
  bool SelectInTree(mvkPassport* object);
  // OK: the edit applied; a refusal shows its message and keeps the dialog open.
  void PressOK();
  // The dialog of the logical conditions and the restrictions; its OK keeps them for this editor's OK.
  void OpenRestrictions();
  const std::vector<std::string>& Warnings() const { return warnings_; }

  QLineEdit* NameField() const { return name_; }
  QLineEdit* CommandField() const { return command_; }
  QPushButton* RestrictionsButton() const { return restrictions_; }
  // The absolute and relative tolerance, the iteration count, the number of random points.
  QLineEdit* Field(int i) const { return fields_[i]; }
  QCheckBox* RandomBox() const { return random_; }
  QTreeWidget* Tree() const { return tree_; }
  // Columns: scalar, lower end, upper end.
  QTreeWidget* Varied() const { return varied_; }
  // Columns: variable, target.
  QTreeWidget* Conditions() const { return conditions_; }

 private:
  void FillTree();
  void Warn();

  BoundaryTask* task_;
  BoundaryTask::EditRecord record_;  // the logical conditions and restrictions
  bool variedMode_ = true;
  QPushButton* restrictions_;
  QLineEdit* name_;
  QLineEdit* command_;
  QLineEdit* fields_[4];
  QCheckBox* random_;
  QTreeWidget* tree_;
  QPushButton* add_;
  QTreeWidget* varied_;
  QTreeWidget* conditions_;
  QPushButton* deleteVaried_;
  QPushButton* deleteConditions_;
  QRadioButton* modes_[2];
  QPushButton* ok_;
  QPushButton* cancel_;
  std::vector<std::string> warnings_;
};

// The logical conditions (one text, separated by ';') and the restrictions (a variable with a lower and
// an upper bound; several on one variable form a group) of the task being edited
// ("BoundaryTaskRestriction").
class BoundaryTaskRestrictionDialog : public QDialog {
 public:
  BoundaryTaskRestrictionDialog(QWidget* parent, BoundaryTask::EditRecord* record);
  // Adds a restriction row for the tree's current object; false when it was refused.
  bool AddSelected();
  bool SelectInTree(mvkPassport* object);
  void PressOK();

  QLineEdit* LogicalField() const { return logical_; }
  // Columns: variable, lower bound, upper bound.
  QTreeWidget* Restrictions() const { return list_; }

 private:
  BoundaryTask::EditRecord* record_;
  QLineEdit* logical_;
  QTreeWidget* tree_;
  QTreeWidget* list_;
};

class BoundaryTaskRunWindow : public study::StudyRunWindow {
 public:
  BoundaryTaskRunWindow(QWidget* parent, BoundaryTask* task);
  void Start() override;
  void Stop() override;
  const std::vector<std::string>& Warnings() const { return warnings_; }

 protected:
  int RowCount() const override;
  double Criterion(int row) const override;
  double Value(int list, int i, int row) const override;

 private:
  // The targets (SI) the target column gives; false (with a box) when a text gives no value.
  bool ReadTargets(std::vector<double>* targets);

  BoundaryTask* task_;
  std::vector<mvkPassport*> targets_;
  std::vector<std::string> targetTexts_;
  std::vector<std::string> warnings_;
};

// Installs the editor and the run window for the boundary-value task (its Edit and its interactive
// Execute).
void InstallBoundaryTaskWindows();

}  // namespace velto::iface
