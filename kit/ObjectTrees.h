// The object tree and the list of chosen objects that the object-picking dialogs show side by side: a
// tree view of the project (assemblies and their objects, each branch built when it is first opened)
// and a report list view of the objects picked from it. Tree and list items carry their object as the
// item data (0: none); a list item's text is the object's dotted name from the root assembly.
//
// A filter kind limits the objects that may enter a list: 0 every object, 8 every object but
// assemblies, 16 measured variables (after dereferencing: a variable that is a sensor or is not
// constant), any other value the objects the catalogue accepts where that type is required.
#pragma once

#include "kit/TypeIcons.h"
#include "platform/WinTreeView.h"

#include <cstdint>
#include <vector>

class mvkPassport;
struct UnitsFilter;

namespace TreeView {

// Whether the object passes the filter kind (a null object never does).
bool PassesFilterKind(mvkPassport* object, int kind);

// Adds below `parent` (TVI_ROOT: the top) the objects the tree offers below `object` under the filter
// kind (with the units filter, when it is on, and `highest` the last object number offered, -1 for no
// limit): an item per object with its name, its kind's picture and the object as data, and a button
// on those that offer objects in turn.
void FillObjectTreeBranch(HWND tree, HTREEITEM parent, mvkPassport* object, int kind, const UnitsFilter* units = nullptr,
                          int highest = -1);
// Empties the tree and makes its root item for `root` (opened, its first level built); the root item.
HTREEITEM FillObjectTree(HWND tree, mvkPassport* root, int kind, const UnitsFilter* units = nullptr, int highest = -1);

// The handler of TVN_ITEMEXPANDING: builds the branch that opens for the first time; true when it did.
bool ExpandObject(HWND tree, const NMTREEVIEW* nm, int kind, const UnitsFilter* units = nullptr, int highest = -1);
// The handler of TVN_ITEMEXPANDED: a closed branch other than the root's loses its items, so that the
// next opening builds them anew from the model; false then, true for anything else.
bool CollapseIfOtherRoot(HWND tree, const NMTREEVIEW* nm);

// The selected tree object into the list: false without a selection or for an object refused by the
// filter kind or already listed; true for an item without object or a branch (nothing added).
bool AddSelectedToList(HWND tree, HWND list, int kind);
// The selected item into the list; for a branch with `wholeBranch`, the objects below it (an assembly's
// as its filter admits them). `skipMarked` leaves out the system objects.
void AddSelectedTreeToList(HWND tree, HWND list, int kind, bool skipMarked, bool wholeBranch);

// The item of the object: the root item, or the first found depth first, branches opened on the way;
// with `collapseAgain` the branches that the search opened in vain are closed again. 0 when not found.
HTREEITEM FindObjectItem(HWND tree, mvkPassport* object, bool collapseAgain);
HTREEITEM FindObjectItemBelow(HWND tree, HTREEITEM first, mvkPassport* object, bool collapseAgain);

// The object of an item (null for none).
mvkPassport* ObjectOf(HWND tree, HTREEITEM item);

}  // namespace TreeView

namespace ListView {

// Appends the object (its dotted name, its kind's picture, the object as data) and shows it; false for
// a null list or object and for an object already listed.
bool AddObject(HWND list, mvkPassport* object);
// Deletes the selected items.
void DeleteSelected(HWND list);
// The object of item i (null for none).
mvkPassport* ObjectAt(HWND list, int i);
// The single column of a list of objects, as wide as the list.
void MakeObjectColumn(HWND list);

}  // namespace ListView

// The objects of `object`'s linked list that a list of its attached objects shows, in list order: list
// elements (306) and member references (138) always; any other unless it is internal or indirect, and
// then when it is not a read-only system object or may go with its user. Empty for null.
std::vector<mvkPassport*> LinkedObjectsShown(mvkPassport* object);
// Empties the list view and lists in it the linked objects that LinkedObjectsShown gives.
void FillLinkedObjectsList(HWND list, mvkPassport* object);

// The kind's 16 x 16 picture as 0xAARRGGBB pixels, rows from the top, its background clear; empty when
// the kinds' pictures cannot be read.
std::vector<std::uint32_t> KindPicturePixels(int type);
