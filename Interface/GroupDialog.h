// The group editor: the group's members in a list and its name. While it is open, an object picked
// anywhere in the program joins the list (after the checks of a group lying in a body); "Remove" takes the
// selected members out; OK writes the name and the members into the group at once, Close leaves the group
// as it was. A group that the work assembly does not hold is shown read-only.
#pragma once

#include <QtWidgets/QDialog>

#include <string>
#include <vector>

class group;
class mvkPassport;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velto::iface {

class dlgGroup : public QDialog {
 public:
  dlgGroup(QWidget* parent, group* g);
  ~dlgGroup() override;

  static dlgGroup* Current();

  void OnPicked(mvkPassport* object);
  // Removes the selected members, last first (asking where a member goes when the group lies inside an
  // object); stops at a Cancel.
  void RemoveSelected();
  // OK: applies; the dialog stays open when the name or the group's build is refused.
  void accept() override;
  // Close: a name taken by a refused OK is given back.
  void reject() override;
  std::vector<mvkPassport*> Listed() const;
  bool IsEditable() const { return editable_; }

  QListWidget* List() const { return list_; }
  QLineEdit* NameEdit() const { return name_; }
  QPushButton* RemoveButton() const { return remove_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CloseButton() const { return close_; }

 private:
  void AddItem(mvkPassport* object);

  group* group_;
  mvkPassport* openingList_ = nullptr;
  std::string openingName_;
  std::vector<mvkPassport*> openingMembers_;
  bool editable_ = false;
  QListWidget* list_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* close_ = nullptr;
  void* relay_ = nullptr;  // the window that takes the broadcasts for the dialog
};

// The group's edit (installed as the groups' editor at start-up): true when the group was accepted.
bool EditGroup(group* g);

}  // namespace velto::iface
