// Forming an assembly from objects of the project: a new assembly is made in the project, objects picked in
// the views and browsers move into it with everything they need (their parameter objects, the objects they
// host, their system workers), and on confirmation it is written as an assembly text file (*.vlr) and stays
// in the project as a sub-assembly that reads that file. A parameter that refers to a system object of the
// container it leaves is re-pointed to the same-named system object of the container it enters.
// One dialog at a time; while it is open the model counts as being edited.
#pragma once

#include <QtWidgets/QDialog>

#include <cstdint>
#include <vector>

class assembly;
class kvstring;
class mvkPassport;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// A parameter of an object that is to refer to the same-named system object of another container.
class replace {
 public:
  // The object's parameter at the position, taken unresolved: when it is a named system object, the
  // replacement is the container's child of that name; otherwise there is none.
  replace(mvkPassport* object, int position, mvkPassport* container);
  // Puts the replacement at the position (kept in its history); false without one.
  bool Apply();
  // Gives the position back the object it held before Apply; nothing without a replacement or before Apply.
  void Undo();

  mvkPassport* object;
  mvkPassport* replacement = nullptr;
  std::int16_t position;

 private:
  mvkPassport* before_ = nullptr;
  bool applied_ = false;
};

// Runs the dialog until it closes: the assembly it formed (already a child of the root assembly and
// written to its file), or null after cancel. Null at once when one is open or there is no project.
mvkPassport* FormAssembly();
// Whether the dialog is open.
bool IsAssemblyFormOpen();
// Moves an object with everything it needs from the root assembly into the forming assembly, refreshing
// the tree (when given); false after the refusal's message (group 5400) has been shown.
bool AddObjectToAssembly(QTreeWidget* tree, assembly* target, mvkPassport* object);
// Gathers into the list, dependencies first, everything that must move with the object; false (with its
// message queued) when something it needs cannot move.
bool CollectObjectsForAssembly(mvkPassport* object, std::vector<mvkPassport*>& list);
// Moves one object from its assembly into the target: children, name tables, owner and, between the root
// and the forming assembly, hosting; system objects that belong to something else stay where they are.
void MoveObjectToAssembly(mvkPassport* object, assembly* target);
// Whether the object may go back to the root assembly: nothing that stays in the forming assembly uses it
// or its children, and its host is not inside the forming assembly. False with the reason queued.
bool CanReturnToProject(mvkPassport* object, assembly* forming);
// The object, its anonymous parameter objects outside the root assembly and its system workers, at any depth.
void CollectForReturn(mvkPassport* object, std::vector<mvkPassport*>& list);
// The save dialog for the assembly's file, asked again after a wrong extension or a file the project
// already uses; false when cancelled.
bool AskAssemblyFileName(kvstring& path);

namespace velto::iface {

// The dialog ("ASSEMBLYFORM"): the preview of the forming assembly, its objects in a tree, its name.
class dlgAssemblyForm : public QDialog {
 public:
  explicit dlgAssemblyForm(QWidget* parent);
  ~dlgAssemblyForm() override;

  // The dialog open now; null when none.
  static dlgAssemblyForm* Current();
  // The assembly being formed; null after the dialog ended.
  assembly* Forming() const;

  bool OnPicked(mvkPassport* object);
  // "Вернуть в проект": the selected object (and what it holds) back to the root assembly.
  bool ReturnSelected();
  // "Вернуть все".
  void ReturnAll();
  // "Потверждение": the name checked, the file asked for and written; true when the dialog closed.
  bool Confirm();
  // "Отказ": every object back, the forming assembly and its auxiliary objects deleted; the dialog closes.
  void Cancel();
  // Selects the object's item in the tree; false when it is not there.
  bool SelectObject(mvkPassport* object);
  void OnBroadcast(unsigned message, long long wParam, long long lParam);
  bool IsFinished() const { return finished_; }

  QTreeWidget* Tree() const { return tree_; }
  QLineEdit* NameEdit() const { return name_; }
  QCheckBox* RealImage() const { return real_; }
  QLabel* Preview() const { return preview_; }
  QPushButton* RemarkButton() const { return remark_; }
  QPushButton* ReturnButton() const { return return_; }
  QPushButton* ReturnAllButton() const { return returnAll_; }
  QPushButton* ConfirmButton() const { return confirm_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void closeEvent(class QCloseEvent* e) override;
  void reject() override;

 private:
  void Refresh(mvkPassport* changed);
  void DrawPreview();
  void EditRemark();
  void Finish();
  // Every object that came into the forming assembly goes back to the root assembly.
  void ReturnEverything();

  QLabel* preview_ = nullptr;
  QCheckBox* real_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* remark_ = nullptr;
  QPushButton* return_ = nullptr;
  QPushButton* returnAll_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::vector<mvkPassport*> auxiliary_;  // string, three values, point, node
  std::vector<mvkPassport*> own_;        // what the forming assembly made for itself
  int kind_ = 0;
  bool finished_ = false;
  void* relay_ = nullptr;
};

}  // namespace velto::iface
