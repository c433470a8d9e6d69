// The optimisation command's two windows. The editor ("OptimizeF1") sets the command's name, the
// command run for each evaluation, the criterion and whether it is maximised or minimised, the varied
// scalars with their bounds and steps, the number of step halvings and the iteration limit; it works on
// its own rows and changes the project only when OK is accepted as a whole (a refused OK or Cancel leaves
// the project as it was). The run window ("OptimizeF1Run") starts the search once, stops it, writes the
// protocol when asked, and follows the search: every accepted point adds a row to the criterion's curve,
// to one curve per varied scalar and to the combined table.
#pragma once

#include "studies/Optimization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class Table;

namespace velto::iface {

class OptimizationDialog : public QDialog {
 public:
  OptimizationDialog(QWidget* parent, OptimizeF1* command);

  // The tree feeds the varied scalars (true) or the criterion (false).
  void SetParameterMode(bool parameters);
  // Adds the tree's current object to the list of the mode; false when it was refused (with a box).
  bool AddSelected();
  // Puts an object under the tree's caret (found in the tree by its object).
  bool SelectInTree(mvkPassport* object);
  // A command picked for the evaluations: its name goes into the field unless it is refused (a box).
  bool PickCommand(mvkPassport* command);
  void DeleteSelectedParameters();
  // OK: the edit applied; a refusal shows its message and keeps the dialog open.
  void PressOK();
  // The warnings shown since the dialog opened.
  const std::vector<std::string>& Warnings() const { return warnings_; }

  QLineEdit* NameField() const { return name_; }
  QLineEdit* CommandField() const { return command_; }
  QLineEdit* HalvingsField() const { return halvings_; }
  QLineEdit* LimitField() const { return limit_; }
  QTreeWidget* Tree() const { return tree_; }
  // Columns: name, lower bound, upper bound, step.
  QTreeWidget* ParameterList() const { return params_; }
  QListWidget* CriterionList() const { return criterion_; }
  QRadioButton* Minimum() const { return minimum_; }
  QRadioButton* Maximum() const { return maximum_; }
  QCheckBox* ParameterMode() const { return paramMode_; }
  QCheckBox* CriterionMode() const { return criterionMode_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void FillTree();
  void AddRow(const OptimizeF1::EditRow& row);
  void SetCriterion(mvkPassport* variable);
  void ListCommands();
  void Warn();

  OptimizeF1* command_object_;
  int own_number_ = 0;
  QLineEdit* name_;
  QLineEdit* command_;
  QPushButton* commandsButton_;
  QLineEdit* limit_;
  QCheckBox* paramMode_;
  QCheckBox* criterionMode_;
  QListWidget* criterion_;
  QRadioButton* minimum_;
  QRadioButton* maximum_;
  QTreeWidget* params_;
  QPushButton* delete_;
  QLineEdit* halvings_;
  QTreeWidget* tree_;
  QPushButton* add_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::vector<std::string> warnings_;
};

namespace study {
class TablePlot;
}

class OptimizationRunWindow : public QDialog {
 public:
  OptimizationRunWindow(QWidget* parent, OptimizeCoord* command);
  ~OptimizationRunWindow() override;

  // Start: the search (once per window); returns when it has ended.
  void Start();
  // Stop: the search ends at its next test of the stop request.
  void Stop();
  // Chooses the protocol file (the file dialog); a chosen name ticks the protocol box.
  void ChooseProtocol();
  // Shows the diagram of a row of the list (0 the criterion, i the varied scalar i − 1).
  void SelectRow(int row);
  // Shows the combined diagram (true) or again the selected row's.
  void ShowAll(bool all);
  // Opens the table viewer on the combined table.
  void OpenTable();
  // One point of the search (criterion and parameters in SI): a row for every diagram.
  void AddPoint(double f, const std::vector<double>& x);

  bool Running() const { return running_; }
  // What the window's search answered (false before a search, after a stop or a close during it).
  bool Result() const { return result_; }
  // The diagrams: 0 the criterion, 1..n the varied scalars, n + 1 all of them; each a table whose
  // column 0 is the point's number N.
  int DiagramCount() const { return static_cast<int>(diagrams_.size()); }
  Table& Diagram(int i) const { return *diagrams_[static_cast<std::size_t>(i)]; }
  int CurrentDiagram() const { return current_; }
  // Told after every point is shown.
  void SetPointWatch(std::function<void()> watch) { pointWatch_ = std::move(watch); }
  const std::vector<std::string>& Warnings() const { return warnings_; }

  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QCheckBox* ProtocolBox() const { return protocol_; }
  QListWidget* List() const { return list_; }
  QCheckBox* AllBox() const { return all_; }
  QPushButton* TableButton() const { return table_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  OptimizeCoord* command_;
  QPushButton* start_;
  QPushButton* stop_;
  QCheckBox* protocol_;
  QPushButton* fileButton_;
  QListWidget* list_;
  QCheckBox* all_;
  QPushButton* table_;
  study::TablePlot* plot_;
  std::vector<std::unique_ptr<Table>> diagrams_;
  std::vector<mvkPassport*> curves_;  // the criterion and the varied scalars
  int current_ = -1;
  std::string protocolFile_;
  bool running_ = false;
  bool started_ = false;
  bool closeWhenDone_ = false;
  bool result_ = false;
  std::function<void()> pointWatch_;
  std::vector<std::string> warnings_;
};

// Installs both windows for the optimisation command (its Edit and its interactive Execute).
void InstallOptimizationWindows();

}  // namespace velto::iface
