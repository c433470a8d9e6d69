// Relation trees of objects: for an object, the objects that depend on it, the objects it uses, the
// objects attached to it, an assembly's formal parameters, or its contents. A branch is computed when it
// is asked for (one level at a time), so that trees over large projects are filled as they are opened.
//
// The trees are described by items (RelationItem) that the windows turn into tree-view items. An item of
// an empty position or of a method value has no object behind it: it is described directly, so that
// showing a branch never adds anything to the project.
#pragma once

#include "kvcore/kvstring.h"

#include <vector>

class mvkPassport;

namespace velto::objman {

// The relation a tree shows below each of its objects.
enum RelationMode {
  kContents = 0,          // an assembly's admitted members, otherwise the object's children
  kDependentObjects = 1,  // objects that use it or anything under it, from outside its own subtree
  kUsedObjects = 2,       // its positional parameters in position order, placeholders for empty ones
  kAttachedObjects = 3,   // the objects registered on it (its linked list)
  kFormalParameters = 4,  // an assembly's formal parameters
};

struct RelationItem {
  // The object of the item; null for a display-only item (an empty position, a method's flag value, an
  // object's definition text).
  mvkPassport* object = nullptr;
  kvstring text;
  // The type code the item's picture shows (for an empty position the type the position requires).
  int typeCode = 0;
  // Shown bold: a system object, or the placeholder of an empty position.
  bool bold = false;
  // The item gets an expand button: the object has relations in the same mode.
  bool hasChildren = false;
};

// The text of an object's item in a tree of that mode (the root item of a relation tree takes the dotted
// full name whatever the mode).
kvstring RelationItemText(mvkPassport* object, int mode, bool root);

// The items of the branch under `object` in `mode`, in the order they are shown. Nothing for a null
// object or an internal one (passport bit 0x8).
std::vector<RelationItem> RelationBranch(mvkPassport* object, int mode);

// The item of a relation tree's root.
RelationItem RelationRoot(mvkPassport* object, int mode);

// Whether an object has items below it in `mode` (the item's expand button).
bool HasRelations(mvkPassport* object, int mode);

}  // namespace velto::objman
