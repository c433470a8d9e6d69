// The dialogs that pick model objects from the project tree (the tree and list operations of
// kit/ObjectTrees.h):
//
// - the tree-to-list dialog of "ObjectManager" (the objects of a new object manager window) and
//   "BoardDialog"-like choices: any number of objects gathered in a list, and a name for the new window;
// - "SELECT_OBJECT": a small tree that writes the dotted name of the chosen object (or a call of a
//   function, "f( , , )") into the edit control being typed in, with a units filter;
// - "SELECTOBJECTFROMTREE": one object of a kind, given back to the caller.
#pragma once

#include "kvcore/kvstring.h"
#include "model/saList.h"
#include "platform/WinTypes.h"

#include <functional>

class mvkPassport;

// What the tree-to-list dialog of a template shows: its control ids, the filter kind of the objects
// it lets into the list, and its help page.
struct TreeListDialogSetup {
  int treeId = 103;
  int listId = 104;
  int addId = 105;
  int deleteId = 106;
  int nameId = 102;  // -1: no name field
  int helpId = 107;
  int filterKind = 8;
  kvstring helpTopic;
};
// Kept for the next tree-to-list dialog; with it the name text, which the name field starts with and
// which OK leaves there.
void SetTreeListDialogSetup(const TreeListDialogSetup& setup);
const TreeListDialogSetup& GetTreeListDialogSetup();
kvstring& TreeListDialogName();

// The dialog procedure; the init parameter is the saList<mvkPassport> that OK fills with the chosen
// objects in list order (Cancel leaves it alone). Ends with IDOK or 0.
INT_PTR TreeListDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the object manager's choice ("ObjectManager", filter kind 8): true on OK (the objects in `out`,
// the name in `name`, which is also the name field's first text).
bool ChooseObjectManagerObjects(saList<mvkPassport>& out, kvstring& name);

// "SELECTOBJECTFROMTREE": the object picked, starting from the one the root assembly finds under the
// dotted name (none for an empty or unknown name); null when cancelled or nothing was picked.
mvkPassport* SelectObjectFromTree(int filterKind, const kvstring& dottedName);

namespace SelectObjectDialog {
// Runs "SELECT_OBJECT" over the edit control (its parent disabled meanwhile; the edit gets the focus
// back): filter kind 120 (functions) or another kind; the tree is filled and a choice tested in the
// catalogue's compatibility mode given (0: the filter kind itself only, non-zero: its compatible kinds
// too; the program's mode is set back afterwards); `highest` the last object number the tree offers
// (-1: all); with `callTemplate` a function is written as a call with its arguments left blank.
void Open(HWND edit, int filterKind, unsigned char compatibleMode, int highest, bool callTemplate);
// The same choice for a text field that is no edit control of this layer: `write` gets the text chosen
// and where the caret goes, counted in characters back from the text's end (-1: one character past it).
void Choose(HWND owner, int filterKind, unsigned char compatibleMode, int highest, bool callTemplate,
            const std::function<void(const kvstring&, int)>& write);
// The text written for a function of n arguments and where the caret goes in it: "name( , , )" with the
// caret right after "(", and "name( )" with it between the parentheses for none.
kvstring CallTemplate(const kvstring& name, int arguments, int* caretFromEnd);
}  // namespace SelectObjectDialog
