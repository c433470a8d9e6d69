// The editor of the sensor-table command: its name, the table file, the command it runs (typed, or picked
// anywhere in the program while the editor is open), the sensors it records (chosen from the sensors
// defined before the command) and whether it records every point or only the last one. OK checks and
// applies everything at once; Cancel gives the command back as it was.
#pragma once

#include <QtWidgets/QDialog>

#include <vector>

class ComSensorsTable;
class mvkPassport;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace velto::iface {

class dlgSensorsTable : public QDialog {
 public:
  dlgSensorsTable(QWidget* parent, ComSensorsTable* command, const std::vector<mvkPassport*>& listed);
  ~dlgSensorsTable() override;

  // The dialog open now; null when none.
  static dlgSensorsTable* Current();

  // Adds the sensor selected in the tree (or the sensors under a selected branch) to the list, each once.
  void AddSelected();
  void RemoveSelected();
  // A command picked elsewhere: its name goes into the command field when it may run from here.
  void OnPicked(mvkPassport* object);
  // OK: checks and applies; the dialog stays open on a refusal.
  void accept() override;
  std::vector<mvkPassport*> Listed() const;
  // The list the command holds after an accepted edit (null before).
  mvkPassport* MadeList() const { return madeList_; }

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* FileEdit() const { return file_; }
  QLineEdit* CommandEdit() const { return command_; }
  QTreeWidget* Tree() const { return tree_; }
  QListWidget* List() const { return list_; }
  QRadioButton* AllPoints() const { return all_; }
  QRadioButton* LastPoint() const { return last_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void AddItem(mvkPassport* object);
  void ChooseFile();

  ComSensorsTable* command_obj_;
  mvkPassport* madeList_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* file_ = nullptr;
  QLineEdit* command_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QListWidget* list_ = nullptr;
  QRadioButton* all_ = nullptr;
  QRadioButton* last_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  void* relay_ = nullptr;  // the window that takes the broadcasts for the dialog
};

// The command's edit (installed as its editor by InitInterface): runs the dialog modally; true when OK.
bool EditSensorsTable(ComSensorsTable* command);

}  // namespace velto::iface
