// The units pop-up of a value field: a menu of unit names, one submenu per quantity kind, that puts the
// chosen unit at the caret in square brackets; opened by F3, or while typing by "[" (unless a "]" follows
// on the line), and by a blank or "/" inside an open bracket. Cancelling the menu switches the opening
// while typing off until the next F3.
#pragma once

#include "kvcore/kvstring.h"
#include "model/Units.h"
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

  // The field's dimension, shown in the label beside the field ("[  ]" when it has no unit text); a
  // pop-up without a label keeps none. Refresh shows the dimension again (the unit system changed).
  void SetUnits(const saUnits& units);
  void Refresh() { SetUnits(units_); }
  const saUnits& GetUnits() const { return units_; }
  // When the text reads as a number and the label is shown: the field's units appended to the text,
  // which replaces the selection (the whole field when nothing is selected); the text is changed as put.
  // False (nothing done) otherwise.
  bool AppendUnits(kvstring& text);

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
  saUnits units_;
};
