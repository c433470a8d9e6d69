// Object tree windows: one object's relations as a tree (the objects that depend on it, the objects it
// uses, the objects attached to it) or an assembly's contents. Branches are filled when they are opened
// and emptied again when they are closed, so that a tree over a large project holds only what is shown.
// An item's label can be edited in place where the object may be renamed: the typed name reaches every
// place that names the object, and a refused text opens the editor again with what was typed.
//
// A window follows the program: it is filled again when objects change, loses the items of a removed
// object, and closes with the project or when its own object goes.
#pragma once

#include "platform/WinTypes.h"

#include <QtWidgets/QTreeWidget>

#include <vector>

class mvkPassport;
class QTreeWidgetItem;
namespace velto::objman {
struct RelationItem;
}

class ObjectTreeWindow : public QTreeWidget {
 public:
  // A window (top level, deleted when closed) showing `object`'s relations in `mode` (0 contents,
  // 1 dependent, 2 used, 3 attached objects); its title is the object's dotted name and the relation.
  ObjectTreeWindow(mvkPassport* object, int mode);
  ~ObjectTreeWindow() override;

  // The tree windows now open.
  static const std::vector<ObjectTreeWindow*>& OpenWindows();

  int Mode() const { return mode_; }
  // The object of an item; null for an item shown without one (an empty position).
  static mvkPassport* ItemObject(const QTreeWidgetItem* item);
  // The first item (depth first, through branches already filled) that holds the object.
  QTreeWidgetItem* FindItem(mvkPassport* object) const;
  // Fills the whole tree again from its root object.
  void Refill();
  // Writes every item's label again from its object (after another window renamed or replaced one).
  void Relabel();
  // The name the window gives the object menu as its caller: "refTree" (dependent objects), "usageTree"
  // (used objects), "workerTree" (attached objects), "tree" (contents).
  const char* MenuContext() const;
  HWND Relay() const { return relay_; }
  // The program's broadcasts (6026 project closing, 6027/6035/6036 filled again, 6037 object removed).
  void OnBroadcast(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // A right click on an item opens the object menu of its object.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void FillBranch(QTreeWidgetItem* item);
  QTreeWidgetItem* MakeItem(QTreeWidgetItem* parent, const velto::objman::RelationItem& relation);

  mvkPassport* root_;
  int mode_;
  HWND relay_ = nullptr;
};

// Opens a tree window of the object's dependent (1), used (2) or attached (3) objects, or of an
// assembly's contents (0); null without an object.
ObjectTreeWindow* OpenObjectTreeWindow(mvkPassport* object, int mode);
