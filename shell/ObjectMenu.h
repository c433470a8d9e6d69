// The object context menu and its commands. Every window that shows model objects opens the same menu
// for an object (ui::ShowObjectPopupMenu, installed here): a header naming the object, the generic
// commands, the commands and submenus of the object's kind, a submenu per flag-valued setting of the kind
// and the items that make the object a parameter of its assembly. The menu is built from the tables of
// ObjectMenu.cpp; ObjectMenu::Do carries out the chosen command for the menu object.
//
// Flag-valued settings are flag objects at the position the catalogue gives for a key parameter; an empty
// position means the key parameter's default. A flag made by a command is anonymous, placed in the project
// just before its object and adopted by the root assembly, so the project's text names its word like a
// flag typed into the object's text.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <functional>

class mvkPassport;
struct DRAWITEMSTRUCT;
struct MEASUREITEMSTRUCT;

namespace velto::objmenu {

// Whether the command may be offered for the object now; false for commands the menu does not know.
bool IsObjectCommandEnabled(int command, mvkPassport* object);
// Whether the item of the command (or of the flag option value) shows a check mark for the object.
bool IsObjectCommandChecked(mvkPassport* object, int command);
// The text of a command (empty when no table has it).
kvstring GetObjectCommandText(int command);
// The picture number of a command that depends on the object; -1 when none.
int GetObjectCommandPicture(mvkPassport* object, int command);
// The menu of the object for the context (null when no menu may open); the menu object becomes object.
HMENU BuildObjectMenu(mvkPassport* object, const kvstring& context);
// Fills the submenu of a negative command for the menu object.
void FillObjectSubmenu(HMENU menu, int submenu);
// Shows the menu at the cursor and runs the chosen command.
void ShowObjectPopupMenu(mvkPassport* object, const kvstring& context);
// Runs one command for the object without a menu; the result of ObjectMenu::Do.
bool RunObjectCommand(int command, mvkPassport* object);
// The flag option chosen in the parameter choice popup while no editor is open: the chosen-flag pair is
// never filled, so nothing happens (false).
bool ApplyFlagChoice(int value);

class ObjectMenu {
 public:
  // Carries out the command for the menu object: false without one and when a change or an edit is
  // refused; true otherwise.
  static bool Do(int command);
  // The object the open (or last) menu acts on.
  static mvkPassport* Object();
};

// The items are owner-drawn; their item data holds a picture number in the high word and a text number
// in the low word. A text item (text number set) is SM_CYMENU high, but 28 while SM_CYMENU is below 29,
// and its text width + 29 wide (the icon column and the gap); a picture item (no text number) has its
// bitmap's height and the bitmap's width less SM_CXMENUCHECK; the header (text number 1) leaves room for
// a 32 x 32 icon. A picture item whose bitmap is missing is measured and drawn as a text item of its own
// text.
void MeasureObjectMenuItem(MEASUREITEMSTRUCT* item);
void DrawObjectMenuItem(const DRAWITEMSTRUCT* item);
// The hidden window that owns the menus and answers their measure, draw and command messages; made on
// first use, as a child of the frame.
HWND ObjectMenuWindow();

// Runs a built menu and answers the chosen command (0: none); tests put their own choice here.
std::function<int(HMENU)>& ObjectMenuTracker();

// Installs the menu into the windows below (at start-up).
void InstallObjectMenu();

}  // namespace velto::objmenu
