// The Monte Carlo command's two windows. The editor ("MonteCarlo") sets the command's name, its report
// file, the command every realisation runs, the random parameters (a scalar of the project, its
// distribution and spread) and the output variables; it works on its own rows and changes the project
// only when OK is accepted as a whole (a refused OK or Cancel leaves the project as it was). The run
// window ("RunMonteCarlo") chooses the realisations (a first number and a count, or numbers and ranges in
// fixed-seed mode), starts and stops the series and shows its progress; it closes when the series ends.
#pragma once

#include "studies/MonteCarlo.h"

#include <QtWidgets/QDialog>

#include <atomic>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velto::iface {

class MonteCarloDialog : public QDialog {
 public:
  MonteCarloDialog(QWidget* parent, MonteCarlo* command);

  // The tree feeds the random parameters (true) or the outputs (false).
  void SetRandomMode(bool random);
  // Adds the tree's current object to the list of the mode; false when it was refused (with a box).
  bool AddSelected();
  // Puts an object under the tree's caret (found in the tree by its object).
  bool SelectInTree(mvkPassport* object);
  // A command picked for the realisations: its name goes into the field unless it is refused (a box).
  bool PickCommand(mvkPassport* command);
  // The distribution of a row of the random parameters.
  void SetDistribution(int row, bool normal);
  void DeleteSelectedRandom();
  void DeleteSelectedOutputs();
  // The random parameters as text on the clipboard (Ctrl+Insert).
  void CopyRandomRows();
  // OK: the edit applied; a refusal shows its message and keeps the dialog open.
  void PressOK();
  // The warnings shown since the dialog opened.
  const std::vector<std::string>& Warnings() const { return warnings_; }

  QLineEdit* NameField() const { return name_; }
  QLineEdit* FileField() const { return file_; }
  QLineEdit* CommandField() const { return command_; }
  QTreeWidget* Tree() const { return tree_; }
  QTreeWidget* RandomList() const { return random_; }
  QListWidget* OutputList() const { return outputs_; }
  QCheckBox* RandomMode() const { return randomMode_; }
  QCheckBox* OutputMode() const { return outputMode_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* FileButton() const { return fileButton_; }
  QPushButton* CommandsButton() const { return commandsButton_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillTree();
  void AddRandomRow(mvkPassport* scalar, bool normal, const std::string& spread);
  void AddOutput(mvkPassport* variable);
  void ChooseFile();
  void ListCommands();
  void Warn();

  MonteCarlo* command_object_;
  int own_number_ = 0;
  QLineEdit* name_;
  QLineEdit* file_;
  QLineEdit* command_;
  QPushButton* fileButton_;
  QPushButton* commandsButton_;
  QTreeWidget* tree_;
  QPushButton* add_;
  QTreeWidget* random_;
  QPushButton* deleteRandom_;
  QListWidget* outputs_;
  QPushButton* deleteOutputs_;
  QCheckBox* randomMode_;
  QCheckBox* outputMode_;
  QPushButton* ok_;
  QPushButton* cancel_;
  std::vector<std::string> warnings_;
};

class MonteCarloRunWindow : public QDialog {
 public:
  MonteCarloRunWindow(QWidget* parent, MonteCarlo* command);

  // Mode "first and count" (true) or "numbers and ranges".
  void SetCountMode(bool count);
  // Start: the series of the chosen realisations; returns when it has ended (the window is then closed).
  void Start();
  // Stop: the run ends after the realisation in progress, and the window closes.
  void Stop();
  bool Running() const { return running_; }
  const MonteCarlo::Report& LastReport() const { return report_; }
  const std::vector<std::string>& Warnings() const { return warnings_; }

  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QRadioButton* CountMode() const { return byCount_; }
  QRadioButton* RangeMode() const { return byRanges_; }
  QLineEdit* FirstField() const { return first_; }
  QLineEdit* CountField() const { return count_; }
  QLineEdit* RangesField() const { return ranges_; }
  QCheckBox* FixedSeed() const { return fixedSeed_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* Current() const { return current_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Warn(const std::string& text);
  void Lock(bool running);

  MonteCarlo* command_;
  QPushButton* start_;
  QPushButton* stop_;
  QRadioButton* byCount_;
  QRadioButton* byRanges_;
  QLineEdit* first_;
  QLineEdit* count_;
  QLineEdit* ranges_;
  QLabel* example_;
  QCheckBox* fixedSeed_;
  QProgressBar* progress_;
  QLabel* current_;
  std::atomic<bool> stopFlag_{false};
  bool running_ = false;
  bool closeWhenDone_ = false;
  MonteCarlo::Report report_;
  std::vector<std::string> warnings_;
};

// Installs both windows for the Monte Carlo command (its Edit and its interactive Execute).
void InstallMonteCarloWindows();

}  // namespace velto::iface
