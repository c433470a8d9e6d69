// The units pop-up of a value field: a menu of unit names, one submenu per quantity kind, that puts the
// chosen unit at the caret in square brackets; opened by F3, or while typing by "[" (unless a "]" follows
// on the line), and by a blank or "/" inside an open bracket. Cancelling the menu switches the opening
// while typing off until the next F3.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

class UnitsPopup {
 public:
  UnitsPopup(HWND edit, HWND label);

  // Whether the key just released opens the menu (F3 always; Shift held: never).
  bool IsUnitsMenuKey(int virtualKey, bool shift) const;
  // Shows the menu at the screen point and inserts the unit chosen; false when nothing was chosen.
  bool ShowUnitsMenu(int x, int y);
  // Puts a unit at the caret as the menu does.
  void InsertUnit(const kvstring& unit);

  // The caret line's text before and after the caret.
  kvstring GetTextBeforeCaret() const;
  kvstring GetTextAfterCaret() const;
  // From the end of the text, the first bracket met is "]" (or there is none) / is "[" (or there is none).
  static bool LastBracketIsClosing(const kvstring& text);
  static bool LastBracketIsOpening(const kvstring& text);

  // The program-wide switch of the opening while typing.
  static bool IsMenuActive();
  static void SetMenuActive(bool on);
  // The command the menu answers with, for tests: a function that picks a unit name (empty: none).
  static void SetChooser(kvstring (*chooser)());

 private:
  HWND edit_;
  HWND label_;
};
