// The model tree widget: the objects of a container (the root assembly when none is given) and of its
// sub-containers, each with its mark icon, built at once to every depth through the bridge call-backs
// (model/ModelBridge.h): ListObjects gives the objects that pass the filter and the containers on the
// way to them, DescribeObject what each item shows. mvkVeltoTree is the plain interface that code
// without Qt types drives (NewVeltoTree).
#pragma once

#include <QtWidgets/QTreeWidget>

#include <list>
#include <string>

class mvkPassport;
struct ObjectDescription;
struct UnitsFilter;

class mvkVeltoTree {
 public:
  virtual ~mvkVeltoTree() = default;
  // Fills the tree from the root object with the objects that pass the filter (type code, highest
  // number or −1, units filter or null, sub-kind or 0) and the containers that lead to them.
  virtual void Build(int type, int highest, const UnitsFilter* units, int subKind) = 0;
  // The objects of the selected items compatible with the type (0: every object), in selection order.
  virtual void GetSelected(std::list<mvkPassport*>& out, int type) = 0;

  mvkPassport* root = nullptr;  // null: the current project's root assembly
  int scope = 0;                // 0 contents, 1 users, 3 linked objects
};

class QVeltoTree : public QTreeWidget, public mvkVeltoTree {
 public:
  QVeltoTree();
  void Build(int type, int highest, const UnitsFilter* units, int subKind) override;
  void GetSelected(std::list<mvkPassport*>& out, int type) override;
};

// One item: its model object, shown by name, mark icon, boldness (read-only objects) and comment.
class QVeltoTreeItem : public QTreeWidgetItem {
 public:
  QVeltoTreeItem(QVeltoTreeItem* parent, mvkPassport* object);
  // Describes the item (a child item: also adds it to its parent) and fills it with its listed objects.
  void Fill(int scope, int type, int highest, const UnitsFilter* units, int subKind);
  mvkPassport* Object() const { return object_; }

 private:
  QVeltoTreeItem* parentItem_;
  mvkPassport* object_;
};

// The icon of a description: the images ":/type/" + mark + ".png" of its marks drawn over each other on
// a transparent 24 x 24 picture (a mark without an image draws nothing).
QIcon MarkIcon(const ObjectDescription& d);
