// The mass sum view: the objects of one kind (bodies, flexible bodies, solids, mass objects) chosen from
// the model tree into a list, the sum of their mass, mass centre and inertia tensor in world axes or in
// the frame of a chosen node, each number in the current unit system, and the sum written as a text
// report (fresh, or appended to an existing file, with comment lines ahead of it).
//
// The list takes an object once. Changing the kind empties the list. The fields are empty at opening;
// an emptied list shows the zero record. With "Выбор системы координат"
// checked the tree shows the nodes, and the chosen node becomes the reference system (kept in the combo
// box beside world axes). The number format, the append flag and the last report file name are kept for
// the rest of the program's run.
#pragma once

#include "kvcore/kvstring.h"

#include <QtWidgets/QDialog>

#include <vector>

class mvkPassport;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QVeltoTree;
struct NumberFormat;

namespace velto::iface {

// The number format dialog: exponent or fixed form, the width (0 .. the format's largest width) and the
// digits (0 .. 30). OK copies them into the record; Cancel leaves it.
// Makes it the number format dialog of the views' body-force dialogs and of the table viewers.
void InstallNumberFormatDialog();

class dlgNumberFormat : public QDialog {
 public:
  dlgNumberFormat(QWidget* parent, NumberFormat* format);
  QComboBox* Mode() const { return mode_; }
  QSpinBox* Width() const { return width_; }
  QSpinBox* Digits() const { return digits_; }

 private:
  NumberFormat* format_;
  QComboBox* mode_ = nullptr;
  QSpinBox* width_ = nullptr;
  QSpinBox* digits_ = nullptr;
};

class dlgMassSum : public QDialog {
 public:
  explicit dlgMassSum(QWidget* parent);

  // The kind of the listed objects (112, 137, 105 or 125): the tree shows that kind, the list is emptied.
  void SetKind(int typeCode);
  // Adds the objects selected in the tree (of the kind; each once); with the node choice checked, the
  // selected node becomes the reference system instead.
  void AddSelected();
  // Adds one object when it is of the kind and not listed yet; false otherwise.
  bool AddObject(mvkPassport* object);
  void RemoveSelected();
  // Null: world axes.
  void SetSystem(mvkPassport* node);
  // The number format dialog ("mvkDigitalFormat"); on OK the total is shown again in the new format.
  void ChooseFormat();
  // Asks for the report file (the last one as initial name) and writes the report; false when nothing was
  // written.
  bool SaveReport();

  std::vector<mvkPassport*> Listed() const;
  // The text of field 103..112 as shown.
  QString FieldText(int id) const;

  QVeltoTree* Tree() const { return tree_; }
  QListWidget* List() const { return list_; }
  QComboBox* KindBox() const { return kind_; }
  QComboBox* SystemBox() const { return system_; }
  QCheckBox* NodeChoice() const { return nodeChoice_; }
  QCheckBox* AppendBox() const { return append_; }
  QPlainTextEdit* Comments() const { return comments_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* FormatButton() const { return format_; }

 private:
  void Rebuild();
  void ShowTotal();

  QVeltoTree* tree_ = nullptr;
  QListWidget* list_ = nullptr;
  QComboBox* kind_ = nullptr;
  QComboBox* system_ = nullptr;
  QCheckBox* nodeChoice_ = nullptr;
  QCheckBox* append_ = nullptr;
  QPlainTextEdit* comments_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* format_ = nullptr;
  QLineEdit* fields_[10] = {};
  int kindCode_ = 112;
};

// The object view: the record of one object at a time (the object of the opening, then whichever object of
// its kind is selected in the tree), with its full name, in world axes or in the frame of a chosen node.
// "Выбор системы координат" makes the tree show the nodes; "Выбор с.к.->" (or a double click) makes the
// selected node the reference system and returns the tree to the kind, with the shown object selected.
class dlgMassObject : public QDialog {
 public:
  // object may be null: the tree shows the bodies and the fields stay empty.
  dlgMassObject(QWidget* parent, mvkPassport* object);

  // Shows the object's record (null: empty fields) and selects its item.
  void ShowObject(mvkPassport* object);
  // The node selected in the tree (while the nodes are shown) becomes the reference system.
  void ChooseSystem();
  QString FieldText(int id) const;
  mvkPassport* Shown() const { return shown_; }

  QVeltoTree* Tree() const { return tree_; }
  QLineEdit* NameField() const { return name_; }
  QCheckBox* NodeChoice() const { return nodeChoice_; }
  QPushButton* SystemButton() const { return choose_; }
  QComboBox* SystemBox() const { return system_; }

 private:
  void Rebuild();
  void SelectShown();
  void ShowRecord();

  QVeltoTree* tree_ = nullptr;
  QLineEdit* name_ = nullptr;
  QCheckBox* nodeChoice_ = nullptr;
  QPushButton* choose_ = nullptr;
  QComboBox* system_ = nullptr;
  QLineEdit* fields_[10] = {};
  mvkPassport* shown_ = nullptr;
  int kindCode_ = 112;
  bool filling_ = false;
};

}  // namespace velto::iface
