// Formula fields: multi-line text controls ("RichEdit20A") in which the user writes model text, with the
// model-aware behaviour of FormulaEditProc on top of the control's own editing.
//
// - A double click on an object's name selects the name and posts 6048 (highlight the object) to every
//   window; a right click opens the object's context menu.
// - An object's name followed by a point opens the completion pop-up, a list of the object's parts
//   (children that are neither internal nor indirect); typing a prefix selects the first part whose name
//   begins with it, Enter or a double click inserts the part's name, Esc, Ctrl+C, Backspace on an empty
//   prefix or a character that makes the prefix no identifier close the list.
// - "=" after a kind keyword and a name offers the kind's creation variants; after "(" or "," and a flag
//   parameter word it offers the flag's values (through the palettes of creation methods).
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <vector>

class mvkPassport;

// A word of a control: its text and its first and end positions (end exclusive); {empty, -1, -1} when
// there is none.
struct EditWord {
  kvstring text;
  int first = -1;
  int end = -1;
  bool IsEmpty() const { return first < 0 || end <= first; }
  void Assign(const EditWord& other) { *this = other; }
};

// The characters that bound words: tab, LF, CR, space, '"', '#', '&', '(', ')', '*', '+', ',', '-', '/', ';',
// '<', '=', '>', '[', ']', '|'. The point is none, so a dotted name is one word.
bool IsEditDelimiter(char c);

// The word that holds the character before `position` (so, for a caret, the word that ends at the caret or
// holds it); with select the word is selected in the control.
EditWord GetWordAt(HWND control, int position, bool select = false);
// The same on a text held in memory (no selection).
EditWord GetWordAt(const kvstring& text, int position);

// The whole text of a control (lines ending in "\n").
kvstring GetEditText(HWND control);

// Gives the control the window procedure of formula fields (its own procedure is kept and called for
// everything the formula procedure leaves to it).
void SubclassValueEdit(HWND control);
LRESULT FormulaEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The completion pop-up (at most one in the program).
// Opens the list of the object's parts under the field (an open list is closed first); null when the
// object has no parts to offer.
HWND ShowCompletionPopup(mvkPassport* object, HWND field);
void CloseCompletionPopup();
HWND GetCompletionPopupWindow();
// A key for the open list (the character code, or 38/40 for Up/Down, 13 for Enter, 27 for Esc); nothing
// without one.
void CompletionPopupKey(int code);
// The names the open list offers, in order; the index of the selected one (-1: none).
std::vector<kvstring> GetCompletionItems();
int GetCompletionSelection();
// The two switches of the formula fields' help while typing ("NotepadMethodTips", "NotepadObjectsTips").
void SetFormulaTips(bool methods, bool objects);
