// The co-simulation dialog: the object's name, the model library file, the sub-step method and step,
// and three tables: the model's inputs (which model values feed it, in which units), outputs (the names
// of the sensors that receive them, with units) and parameters (model values that replace the library's
// defaults). It works on a copy of the object's settings record and writes the result back when the
// user confirms and the object verifies; Cancel leaves the caller's record as it was, not accepted.
// Fields that do not read are shown red; cells through their tables (Interface/ItemTable.h).
#pragma once

#include "elements/sensors/CoSimSettings.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class mvkTableQt;

namespace velto::iface {

// One tab: a table over one list of the working record. Rows hold 2 cells (inputs, outputs) or 4
// (parameters: name, library default, new value, units).
class SimulinkTab : public QWidget {
 public:
  enum Kind { kInputs, kOutputs, kParameters };
  SimulinkTab(Kind kind, CoSimSettings::Items* list, mvkPassport* owner);

  // Shows the list's items as rows.
  void Add();
  // The rows of a freshly loaded library.
  void AddInputRow();
  void AddRow(unsigned index);
  void AddAllRow(SimulinkDll& library);
  // Result 1: every cell checked by its kind and the list rebuilt from the table (parameters: name, new
  // value, units); false at the first refused cell. Other results: true, nothing changed.
  bool MyDone(int result);

  mvkTableQt* Table() const { return table_; }

 private:
  Kind kind_;
  CoSimSettings::Items* list_;
  mvkTableQt* table_;
};

class SimulinkDialog : public QDialog {
 public:
  // Builds the dialog over a working copy of the record; `run` then runs it modally (the result is in
  // the record when the constructor returns).
  SimulinkDialog(QWidget* parent, mvkPassport* object, mvkPassport* owner, CoSimSettings* record, bool run = true);
  ~SimulinkDialog() override;

  void Test();
  void Close(int result);
  void SelectLibrary();
  void SetLibraryName();
  bool TestName();
  bool TestStep();
  void PressOK();
  void SelectStepDlg();

  QLineEdit* NameField() const { return name_; }
  QLineEdit* LibraryField() const { return library_; }
  QLineEdit* StepField() const { return step_; }
  QTextEdit* Information() const { return info_; }
  QComboBox* MethodList() const { return method_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* LibraryButton() const { return libraryButton_; }
  QPushButton* StepButton() const { return stepButton_; }
  QTabWidget* Tabs() const { return tabs_; }
  SimulinkTab* Tab(int i) const { return tab_[i]; }
  CoSimSettings& Working() { return working_; }

 private:
  void ShowModelInfo();
  void ClearLists();

  CoSimSettings* record_;
  mvkPassport* object_;
  CoSimSettings working_;
  QLineEdit* name_ = nullptr;
  QLineEdit* library_ = nullptr;
  QLineEdit* step_ = nullptr;
  QTextEdit* info_ = nullptr;
  QComboBox* method_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* libraryButton_ = nullptr;
  QPushButton* stepButton_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  SimulinkTab* tab_[3] = {};
};

// Makes the dialog the program's editor of co-simulation objects (over the frame window).
void InstallSimulinkDialog();

}  // namespace velto::iface
