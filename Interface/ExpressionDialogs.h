// The dialogs in which a scalar is edited by typing its defining text ("EXPRESSION": a number with units,
// another object's name, an expression) and a user function by its name, up to five argument names and
// its body ("FUNCTION_EXPRSN"), with the edit driver that runs them and finishes the object's entry into
// the project.
#pragma once

#include "kvcore/kvstring.h"

#include <QtWidgets/QDialog>

#include <array>

class mvkPassport;
class mvkScalar;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velto::iface {

// A function's text split into the dialog's fields, and put together again.
struct FunctionFields {
  kvstring name;
  std::array<kvstring, 5> arguments;
  kvstring body;
};
// The fields of a function text "name(a, b)=body": double-quoted parts dropped; the body is what follows
// the first '='; the name the head's text before '(' (cut at a blank; empty when none); the arguments the
// comma-separated parts between the head's first '(' and its last ')', five at most.
FunctionFields SplitFunctionText(const kvstring& text);
// "name(a,b)=body" from the fields: the name's first word, the non-empty arguments joined by commas.
kvstring JoinFunctionText(const FunctionFields& fields);

// A typed text read as an object of the type in the owner's context (the root assembly when null): a name
// gives the object it names; anything else a new object of the project, anonymous when it has no name,
// built unless it is a value. Null on a reading error, reported, with its line and column in *line and
// *column.
mvkPassport* MakeObjectFromText(int typeCode, int option, const kvstring& text, int* line, int* column,
                                mvkPassport* owner);

class dlgExpression : public QDialog {
 public:
  // The function dialog for a user function (type code 120), else the expression dialog.
  dlgExpression(QWidget* parent, mvkScalar* object);
  ~dlgExpression() override;

  static dlgExpression* Current();
  bool IsFunction() const { return function_; }
  bool IsReadOnly() const;
  // Whether the dialog ended with a change to the object.
  bool Modified() const { return modified_; }
  // An object picked elsewhere: its name (a value's text) at the caret of the definition.
  void OnPicked(mvkPassport* object);

  void accept() override;
  void reject() override;

  QLineEdit* NameEdit() const { return name_; }
  QPlainTextEdit* DefinitionEdit() const { return definition_; }
  QLineEdit* ArgumentEdit(int i) const { return arguments_[static_cast<std::size_t>(i)]; }
  QPushButton* ReferentButton() const { return referent_; }
  // "res": the definition chosen again among the objects that stood there (enabled when there were some).
  QPushButton* RestoreButton() const { return restore_; }
  // "Выбор единиц измерения": a menu of the unit names by quantity, the chosen one put in square brackets
  // at the caret of the field being typed in.
  QPushButton* UnitsButton() const { return units_; }
  // "пользовательские": a user function chosen among those defined before the object, its name put at the
  // caret.
  QPushButton* UserFunctionsButton() const { return userFunctions_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  bool AcceptExpression();
  bool AcceptFunction();
  void RestoreName();
  void ReferentToggled(bool on);
  FunctionFields Fields() const;
  kvstring CurrentName() const;
  void ShowUnitsMenu();
  void ChooseUserFunction();
  void ChooseDefinitionAgain();
  // Puts a text at the caret of the field being typed in (an argument field or the definition).
  void InsertAtCaret(const kvstring& text);

  mvkScalar* object_;
  bool function_;
  bool modified_ = false;
  bool filling_ = false;
  mvkPassport* openingParameter_ = nullptr;
  kvstring openingText_;
  kvstring openingComment_;
  kvstring openingName_;
  bool openingReferent_ = false;
  QLineEdit* name_ = nullptr;
  QPlainTextEdit* definition_ = nullptr;
  std::array<QLineEdit*, 5> arguments_{};
  QPushButton* remark_ = nullptr;
  QPushButton* referent_ = nullptr;
  QPushButton* restore_ = nullptr;
  QPushButton* units_ = nullptr;
  QPushButton* userFunctions_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  void* relay_ = nullptr;  // the window that takes the broadcasts for the dialog
};

// The edit driver of scalars: true when the dialog changed the object.
bool EditScalar(mvkScalar* object);
// The scalars' own edit (installed at start-up): takes a scalar of a kind the catalogue edits in its own
// dialog (answering EditScalar), and one the catalogue does not while the object editor is open (answering
// true); leaves every other object to the object editor.
bool TakeScalarEdit(mvkPassport* object, bool* accepted);

}  // namespace velto::iface
