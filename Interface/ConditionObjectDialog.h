// The editor of a logical condition object: the condition written in the expression language, compiled
// when OK is pressed (the dialog stays open when it does not compile); Cancel leaves the condition that
// was in force.
#pragma once

#include <QtWidgets/QDialog>

class mvkBoolObj;
class mvkPassport;
class QPlainTextEdit;
class QPushButton;

namespace velto::iface {

class dlgConditionObject : public QDialog {
 public:
  dlgConditionObject(QWidget* parent, mvkBoolObj* condition);
  ~dlgConditionObject() override;

  static dlgConditionObject* Current();
  // An object picked elsewhere: a value's text, any other object's name at the caret.
  void OnPicked(mvkPassport* object);
  void accept() override;
  void reject() override;
  bool IsReadOnly() const;
  // Whether OK took a new condition.
  bool Accepted() const { return accepted_; }

  QPlainTextEdit* TextEdit() const { return text_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  mvkBoolObj* condition_;
  mvkPassport* openingString_ = nullptr;
  bool accepted_ = false;
  QPlainTextEdit* text_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  void* relay_ = nullptr;  // the window that takes the broadcasts for the dialog
};

// The condition object's edit: true when a new condition was accepted.
bool EditConditionObject(mvkBoolObj* condition);
// Takes the edit of a condition object (installed at start-up); leaves other objects alone.
bool TakeConditionEdit(mvkPassport* object, bool* accepted);

}  // namespace velto::iface
