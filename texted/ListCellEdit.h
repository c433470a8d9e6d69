// In-place editing of the cells of report list views ("SysListView32"): one cell edit at a time in the
// whole program, an edit field laid over the cell under the pointer, the typed text checked by the kind
// of its column when it is committed, and, when the list's owner asked for it, offered to the owner
// (message kCellEdited to the list's parent), which may refuse it or, for object cells, put a text of its
// own in its place. Enter commits, Escape cancels, leaving the field commits; a refused text keeps the
// field open with all of its text selected and its message shown. Object cells carry a "..." button that
// opens the object choice over the field; value cells open the units menu (F3, "[").
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <memory>
#include <vector>

// The kinds of the columns of a report list.
enum ListCellKind {
  kCellNone = 0,        // not edited: no field is opened
  kCellNumber = 1,      // a number (also every kind not listed here)
  kCellUnits = 2,       // a units text, convertible to the cell's previous units
  kCellText = 3,        // any text
  kCellDigits = 4,      // a number typed with digits only
  kCellObjectName = 5,  // the name of an object, with the "..." chooser
  kCellValue = 6,       // units read as a value: "1 " and the text must read ("[mm]")
  kCellObject = 7,      // an object description ("1.5 [mm]", a formula), with the "..." chooser
  kCellReadOnly = 8,    // shown for selecting and copying; nothing is written
};

// The record kCellEdited (desk/Broadcasts.h) carries in lParam; wParam holds the row in its low and the
// column in its high 16 bits. The receiver refuses the text by setting accepted to 0 (with a desk message
// queued, which the field shows); for object cells it may give the text the cell is to show instead.
struct CellEditedNotice {
  const char* text = nullptr;  // the typed text
  int accepted = 1;
  // The receiver's text for the cell (kinds 5 and 7), owned by the notice and freed with it.
  std::unique_ptr<char[]> replacement;
  void Replace(const kvstring& shown);
};

// The cell of the list under a point of the screen: its column (of the first `columns`) and row, each
// -1 when there is none.
void ListViewHitTest(HWND list, int columns, POINT screen, int* column, int* row);

// Opens a field over the cell under the pointer. Returns -1, doing nothing, while another field is
// open; otherwise the column under the pointer, without a field when there is no row there or the
// column's kind is 0 or beyond `kinds`. With `notify` the list's parent is asked to approve each text
// (kCellEdited); `out` (may be null) gets the cell's text; objects numbered above `numberBound` are not
// accepted in object cells nor offered by their chooser (-1: no bound).
int BeginListViewCellEdit(HWND list, const std::vector<int>& kinds, bool notify, kvstring* out, int numberBound);
// Checks and writes the field's text into its cell; false when the text was refused (its message shown,
// the field keeps the focus with its text selected).
bool CommitListViewCellEdit(HWND edit);
// Commits the open field and closes it: true when no field is open or it closed, false when the text was
// refused (the field stays open). Callers use it before they act on a list's contents.
bool EndListViewCellEdit();
// The open field, null when none is open; its "..." button (null for other kinds).
HWND GetListViewCellEdit();
HWND GetListViewCellChooser();

// The text of a cell of a report list (at most 255 characters), and its replacement.
kvstring ListCellText(HWND list, int row, int column);
void SetListCellText(HWND list, int row, int column, const kvstring& text);

// Inserts n left-aligned columns of equal width (the list's client width / n), titled with the strings
// of the language library numbered in `titles`.
void InsertListViewColumns(HWND list, int n, const int* titles);

// Whether a text may be written into a cell of that kind, as the field checks it without the cell's
// previous text (an empty text always may). A text that is not a number in a number column adds desk
// message (5400, 45); a value or object that does not read adds the reader's message.
bool CheckCellText(int kind, const kvstring& text);
