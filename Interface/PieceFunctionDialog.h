// The editor of a function through a list of points ("pieceLine", "pieceLineF"): its name, remark, the
// units of argument and value, the interpolation method and the points as rows (x, y). A cell holds a
// number (with or without units in brackets) or the dotted name of a scalar of the project. OK turns the
// rows into the function's points at once and verifies it; Cancel leaves the function as it was. A
// function that the work assembly does not hold is shown read-only.
#pragma once

#include <QtWidgets/QDialog>

class function;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velto::iface {

class dlgPieceFunction : public QDialog {
 public:
  dlgPieceFunction(QWidget* parent, function* f, bool editable);
  ~dlgPieceFunction() override;

  static dlgPieceFunction* Current();

  // "Добавить строку": an empty row at the end, selected.
  void AddRow();
  // "Удалить строки": every selected row.
  void DeleteSelected();
  // "Дублировать строки": a copy of every selected row directly below it.
  void DuplicateSelected();
  // "Упорядочить строки": the rows in the order of their x values; false (rows unchanged, the message
  // shown) when a cell does not read or two x are equal.
  bool SortRows();
  // The interpolation method chosen from the method popup (0: none, "[system]").
  void ChooseMethod(int code);
  // A cell of column 1 or 2 typed in place: checked against the column's units (which it gives the column
  // when it has none yet); a rejected text is put back.
  void CellEdited(int row, int column);
  // OK: applies; the dialog stays open when anything is refused.
  void accept() override;

  bool IsEditable() const { return editable_; }
  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* ArgUnitsEdit() const { return argUnits_; }
  QLineEdit* ValueUnitsEdit() const { return valueUnits_; }
  QLineEdit* MethodWord() const { return methodWord_; }
  QCheckBox* Smoothing() const { return smoothing_; }
  QPushButton* MethodButton() const { return method_; }
  QPushButton* ReferentButton() const { return referent_; }
  QPushButton* RemarkButton() const { return remark_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* SortButton() const { return sort_; }
  QPushButton* DuplicateButton() const { return duplicate_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QTableWidget* Table() const { return table_; }

 private:
  void SetRow(int row, const QString& x, const QString& y);
  void ShowMethodMenu();
  void EditRemark();
  void ReferentToggled(bool on);
  bool BuildPoints();

  function* function_;
  bool editable_;
  bool filling_ = false;
  QLineEdit* name_ = nullptr;
  QLineEdit* argUnits_ = nullptr;
  QLineEdit* valueUnits_ = nullptr;
  QLineEdit* methodWord_ = nullptr;
  QCheckBox* smoothing_ = nullptr;
  QPushButton* method_ = nullptr;
  QPushButton* referent_ = nullptr;
  QPushButton* remark_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* sort_ = nullptr;
  QPushButton* duplicate_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTableWidget* table_ = nullptr;
};

// The edit of a point-list function (installed as their editor at start-up): true when the user accepted;
// false when cancelled or only shown. Any other kind of object is a program error.
bool EditPieceFunction(function* f);

}  // namespace velto::iface
