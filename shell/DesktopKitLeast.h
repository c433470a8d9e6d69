// Least forms of the desktop kit's pieces that the shell starts with: the project bar (the main tool
// bar), the object-kind bar, the interface language choice and the interface font.
// They do what the shell relies on and no more; the desktop kit replaces them.
#pragma once

#include "kit/StatusLine.h"
#include "kvcore/kvstring.h"
#include "platform/WinControls.h"


// The project bar from the template "HIDEDIALOG" across the top of the frame; its window is the main
// tool bar (TB_ENABLEBUTTON and TB_CHECKBUTTON address its buttons by command id, and its buttons send
// their commands to the frame).
HWND CreateProjectBar(HWND frame);
HWND GetProjectBarWindow();
// Places the bar's buttons in rows that fit the width (wrapping when the frame is narrow); the bar's
// height. 0 without a bar.
int LayoutProjectBar(int width);
// The object-kind bar from the template "TYPEBAR" along the right side of the frame.
HWND CreateObjectKindBar(HWND frame);
HWND GetTypeBarWindow();
void ToggleObjectKindBar();

// The interface language: the registry root's value "language" ("english" or "russian"). When it is
// missing the program asks with the dialog "SETLANGUAGE" (only when it runs on a display; headless it
// takes Russian and stores nothing).
bool IsEnglishLanguage();
// Whether IsEnglishLanguage may ask (not in a hidden run, which nobody watches).
void AllowLanguageQuestion(bool allow);
// A language chosen for this run only (the command line's option): 1 English, 0 Russian, -1 none (the
// setting holds). IsEnglishLanguage answers it without reading or storing the setting.
void SetRunLanguage(int english);
// Runs the language dialog; stores and answers the choice (false when cancelled).
bool ChooseLanguage(HWND owner, bool* english);

// The interface font's face name and character set.
void SetFontFaceName(const kvstring& name);
kvstring GetFontFaceName();
void SetInterfaceCharset(int charset);
int GetInterfaceCharset();

// An owner-drawn menu item of the frame's popups: the item's text, its shortcut (the text after a tab)
// right-aligned, and a mark for a checked item, in the interface font; a selected item is highlighted
// and a greyed one drawn in the grey text colour. The objects live in one program-wide list (the items'
// data in the menus point to them) until ClearMenuItems.
class kvMenuItem {
 public:
  kvMenuItem(UINT id, const kvstring& text) : id_(id), text_(text) {}
  // Fills in the item's width and height.
  void Measure(MEASUREITEMSTRUCT* mi) const;
  void Draw(const DRAWITEMSTRUCT* di) const;
  UINT GetId() const { return id_; }
  const kvstring& GetText() const { return text_; }

 private:
  UINT id_;
  kvstring text_;
};

// The plain text items of a popup (not separators, submenus or items already owner-drawn) become
// owner-drawn items; their states stay.
void ConvertMenuToOwnerDraw(HMENU popup);
// The popups that keep plain items: those that hold command 3010, 2123 or 2301 themselves.
bool KeepsPlainItems(HMENU popup);
// The item of the program-wide list that the item data names; null for data that is no such item.
kvMenuItem* FindMenuItem(ULONG_PTR itemData);
// Measures or draws an owner-drawn menu item of the list; false for anything else.
bool MeasureMenuItem(MEASUREITEMSTRUCT* mi);
bool DrawMenuItem(const DRAWITEMSTRUCT* di);
// Deletes every owner-drawn item object and its text.
void ClearMenuItems();
int MenuItemCount();

// Installs these least forms as the shell's hooks and as the desk's services.
void InstallDesktopKitLeastForms();
