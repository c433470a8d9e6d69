// The parametric analysis's windows. The editor ("PLOT_FX") sets the analysis's name, the command run at
// every point, the varied scalars (one or two, each with its span and number of values) and the measured
// variables; it works on its own rows and changes the project only when OK is accepted as a whole (a
// refused OK or Cancel leaves the project as it was). The run window ("Plot_Fx_RUN") starts and stops the
// calculation, chooses the text protocol of final values, shows the progress, and afterwards plots the
// final value of a measured variable against a varied scalar in a monitor window (one curve per value of
// the other scalar), or the course of a measured variable at every point from the points' trajectory
// files; those monitor windows and files go with it.
#pragma once

#include "platform/WinTypes.h"
#include "studies/PlotFx.h"

#include <QtWidgets/QDialog>

#include <atomic>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace velto::iface {

class PlotFxDialog : public QDialog {
 public:
  PlotFxDialog(QWidget* parent, PlotFx* analysis);

  // The tree feeds the varied scalars (true) or the measured variables (false).
  void SetVariedMode(bool varied);
  // Adds the tree's current object to the list of the mode; false when it was refused (with a box).
  bool AddSelected();
  // Puts an object under the tree's caret (found in the tree by its object).
  bool SelectInTree(mvkPassport* object);
  // A command picked to run at the points: its name goes into the field unless it is refused (a box).
  bool PickCommand(mvkPassport* command);
  void DeleteSelectedVaried();
  void DeleteSelectedOutputs();
  // OK: the edit applied; a refusal shows its message and keeps the dialog open.
  void PressOK();
  const std::vector<std::string>& Warnings() const { return warnings_; }

  QLineEdit* NameField() const { return name_; }
  QLineEdit* CommandField() const { return command_; }
  QTreeWidget* Tree() const { return tree_; }
  // Columns: name, current value, span, number of values (the last two editable).
  QTreeWidget* VariedList() const { return varied_; }
  QListWidget* OutputList() const { return outputs_; }
  QRadioButton* VariedMode() const { return variedMode_; }
  QRadioButton* OutputMode() const { return outputMode_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void FillTree();
  void AddVariedRow(mvkPassport* scalar, const std::string& span, const std::string& count);
  void AddOutput(mvkPassport* variable);
  void ListCommands();
  void Warn();

  PlotFx* analysis_;
  int own_number_ = 0;
  QLineEdit* name_;
  QLineEdit* command_;
  QPushButton* commandsButton_;
  QTreeWidget* tree_;
  QPushButton* add_;
  QRadioButton* variedMode_;
  QTreeWidget* varied_;
  QPushButton* deleteVaried_;
  QRadioButton* outputMode_;
  QListWidget* outputs_;
  QPushButton* deleteOutputs_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::vector<std::string> warnings_;
};

class PlotFxRunWindow : public QDialog {
 public:
  PlotFxRunWindow(QWidget* parent, PlotFx* analysis);
  ~PlotFxRunWindow() override;

  // Start: the protocol's file is asked for first when the protocol is wanted without one (a cancelled
  // choice starts nothing and clears the box); then every point is computed. Start is used once.
  void Start();
  // Stop: the run ends before the next point.
  void Stop();
  // The protocol's file chooser.
  bool ChooseProtocol();
  // Final results: the measured variable chosen in the y box against the varied scalar chosen in the x
  // box, in a new monitor window; null when there is nothing to plot.
  HWND PlotFinalResults();
  // Trajectories: the measured variable chosen in the y box against the time or the variable chosen in
  // the trajectory x box, one curve per grid point, in a new monitor window; over more than 10 points a
  // progress window ("GRAPHPROGRESS") shows how far the curves have come and can stop them. Null when
  // there is nothing to plot.
  HWND PlotTrajectories();
  // The buttons' commands: the measured variables and the argument chosen in the plotting dialog of the
  // analysis (kind 0: final results against a varied scalar; 1: trajectories against the time or a
  // measured variable), plotted as above, every chosen variable's curves in the one monitor; null when
  // the dialog was cancelled or there is nothing to plot.
  HWND PlotChosen(int kind);
  // The trajectory files of the points (deleted when the window goes).
  const std::vector<kvstring>& TrajectoryFiles() const { return trajectoryFiles_; }
  bool Running() const { return running_; }
  bool LastResult() const { return result_; }
  const std::vector<HWND>& PlotWindows() const { return plotWindows_; }

  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QCheckBox* ProtocolBox() const { return protocol_; }
  QPushButton* FileButton() const { return file_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* Percent() const { return percent_; }
  QPushButton* FinalButton() const { return final_; }
  QPushButton* TrajectoryButton() const { return trajectories_; }
  QComboBox* XChoice() const { return xChoice_; }
  QComboBox* YChoice() const { return yChoice_; }
  // The time, then the measured variables.
  QComboBox* TrajectoryXChoice() const { return trajectoryX_; }
  const kvstring& ProtocolName() const { return protocolName_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ClosePlots();
  // The curves in one new monitor window over the first curve's x values; `interpolate`: a curve without
  // a row at such an x gives the straight line between its neighbouring rows.
  HWND ShowInMonitor(const std::vector<std::unique_ptr<Table>>& curves, bool interpolate);
  // The plots of the variables ys (measured-variable positions) against x (a varied scalar's position;
  // for trajectories a measured variable's, -1 the time).
  HWND PlotFinalResultsOf(int x, const std::vector<int>& ys);
  HWND PlotTrajectoriesOf(int x, const std::vector<int>& ys);

  PlotFx* analysis_;
  QPushButton* start_;
  QPushButton* stop_;
  QCheckBox* protocol_;
  QPushButton* file_;
  QProgressBar* progress_;
  QLabel* percent_;
  QComboBox* xChoice_;
  QComboBox* yChoice_;
  QComboBox* trajectoryX_;
  QPushButton* final_;
  QPushButton* trajectories_;
  kvstring protocolName_;
  std::atomic<bool> abort_{false};
  bool running_ = false;
  bool closeWhenDone_ = false;
  bool result_ = false;
  std::vector<HWND> plotWindows_;
  std::vector<kvstring> trajectoryFiles_;
};

// The progress window of a long loop ("GRAPHPROGRESS"): its bar (control 100) runs from 0 to the
// creation parameter; "Прервать" or Escape destroys it, which tells the caller to stop. The caller moves
// the bar and destroys the window when the loop ends while it still exists.
INT_PTR GraphProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// With a parametric analysis's run window open: its varied scalar, else its measured variable, of that
// full name; else, for an empty name or "time", the model time of the root assembly. Null otherwise.
mvkPassport* FindPlotObject(const kvstring& name);
// Whether the window is one of the plots of the open run window.
bool IsPlotFxWindow(HWND window);

// Installs both windows for the parametric analysis (its Edit and its interactive Execute).
void InstallPlotFxWindows();

}  // namespace velto::iface
