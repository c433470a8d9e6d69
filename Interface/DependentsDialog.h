// The dependents dialog: before an object that other objects use is deleted, the user sees the objects
// that must go with it and confirms or cancels. Nothing is shown when nothing depends on the object (it
// goes at once); references that run in a circle are refused, and an object the program made itself
// among the dependents blocks the deletion.
#pragma once

#include <QtWidgets/QDialog>

#include <vector>

class mvkPassport;
class QListWidget;

namespace velto::iface {

class DependentsDialog : public QDialog {
 public:
  DependentsDialog(mvkPassport* object, const std::vector<mvkPassport*>& listed, bool blocked);
  QListWidget* List() const { return list_; }
  // OK: deletes the object with its dependents (when its caller asked for the deletion) and closes; while
  // a listed object cannot be deleted a message says so and the dialog stays.
  void Confirm();

 private:
  mvkPassport* object_;
  bool blocked_;
  QListWidget* list_;
};

// Runs the dialog for the object. With `mark` confirming deletes the object and its dependents; without
// it nothing is deleted and the answer only tells the caller to go on with its own change. True when
// confirmed (or when nothing depends on the object).
bool RunDeleteDependentDialog(mvkPassport* object, bool mark);

// Makes the dialog the one the model's callers reach (the model links).
void InstallDependentsDialog();

}  // namespace velto::iface
