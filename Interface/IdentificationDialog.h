// The identification command's editor ("IdentifyProblem"): the command's name, the identified scalars
// with their scales, the measured quantities with their measured curves and weights, the measurement
// argument with its range and number of points, the errors, the derivative step and the iteration
// count. It works on its own rows and changes the project only when OK is accepted as a whole.
#pragma once

#include "Interface/StudyRunWindow.h"
#include "studies/IdentifyParam.h"

#include <QtWidgets/QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace velto::iface {

class IdentificationDialog : public QDialog {
 public:
  IdentificationDialog(QWidget* parent, IdentifyParam* command);

  enum class Mode { Parameters, Quantities, Argument };
  void SetMode(Mode mode);
  // Adds the tree's current object to the list of the mode; false when it was refused (with a box).
  bool AddSelected();
  // Puts an object under the tree's caret (found in the tree by its object).
  bool SelectInTree(mvkPassport* object);
  // OK: the edit applied; a refusal shows its message and keeps the dialog open.
  void PressOK();
  const std::vector<std::string>& Warnings() const { return warnings_; }

  QLineEdit* NameField() const { return name_; }
  // The absolute and relative error, the derivative step, the iteration count.
  QLineEdit* Field(int i) const { return fields_[i]; }
  QTreeWidget* Tree() const { return tree_; }
  // Columns: scalar, scale.
  QTreeWidget* Parameters() const { return params_; }
  // Columns: quantity, measured curve, weight.
  QTreeWidget* Quantities() const { return quantities_; }
  // Columns: argument, first value, last value, number of points.
  QTreeWidget* Argument() const { return argument_; }

 private:
  void FillTree();
  void Warn();

  IdentifyParam* command_;
  Mode mode_ = Mode::Parameters;
  QLineEdit* name_;
  QLineEdit* fields_[4];
  QTreeWidget* tree_;
  QPushButton* add_;
  QTreeWidget* params_;
  QTreeWidget* quantities_;
  QTreeWidget* argument_;
  QPushButton* deleteParams_;
  QPushButton* deleteQuantities_;
  QRadioButton* modes_[3];
  QPushButton* ok_;
  QPushButton* cancel_;
  std::vector<std::string> warnings_;
};

// The identification's run window ("IdentifyParamRun"): the start (once per window), the stop, the
// criterion's plot box, the identified scalars (list 0: name, current value) and the measured quantities
// (list 1: name, RMS deviation), with check boxes that choose the diagram's curves over the iterations.
class IdentificationRunWindow : public study::StudyRunWindow {
 public:
  IdentificationRunWindow(QWidget* parent, IdentifyParam* command);
  void Start() override;
  void Stop() override;

 protected:
  int RowCount() const override;
  double Criterion(int row) const override;
  double Value(int list, int i, int row) const override;

 private:
  IdentifyParam* identification_;
  bool started_ = false;
};

// Installs the editor and the run window for the identification command (its Edit and its interactive
// Execute).
void InstallIdentificationEditor();

}  // namespace velto::iface
