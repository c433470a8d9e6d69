// The ground body dialog (frame command 1406): the project's bodies in a tree, the chosen one beside it.
// A rigid body picked in the tree is highlighted in every view and becomes the choice; OK makes it the
// project's ground body (the project modified, every window told that it changed) when it differs from
// the ground in force. While the project is busy the dialog only shows the ground in force.
#pragma once

#include <QtWidgets/QDialog>

class QListWidget;
class QVeltoTree;
class mvkPassport;

namespace velto::iface {

class dlgSetGround : public QDialog {
 public:
  explicit dlgSetGround(QWidget* parent = nullptr);

  QVeltoTree* Tree() const { return tree_; }
  // The choice shown beside the tree (null: none).
  mvkPassport* Choice() const { return choice_; }
  // The tree's selection changed.
  void OnPicked();
  // OK: the choice made the ground body when it is a new one.
  void Apply();

 private:
  void ShowChoice(mvkPassport* body);

  QVeltoTree* tree_ = nullptr;
  QListWidget* list_ = nullptr;
  mvkPassport* choice_ = nullptr;
  bool busy_ = false;
};

}  // namespace velto::iface
