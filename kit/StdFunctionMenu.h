// The standard-function menu of formula fields: the expression language's built-in functions in a
// pop-up menu of six columns, a one-line hint above the item under the mouse, and the chosen name with
// an empty pair of parentheses put into the field.
#pragma once

#include "platform/WinTypes.h"

// Made by the calling dialog for one use ({null, field, null}); Destroy afterwards.
struct StdFunctionPopup {
  HWND owner = nullptr;   // the hint's pop-up window ("SelectStdFunction"), made at the first Show
  HWND target = nullptr;  // the formula field; null: nothing is shown
  HWND hint = nullptr;    // the STATIC child of the owner window that shows the hint
  int x = 0;
  int y = 0;

  // Shows the menu at the screen point; a chosen function replaces the field's selection by its name and
  // "()", with the caret between the parentheses.
  void Show(int atX, int atY);
  // Destroys the hint's window and the hint brush.
  void Destroy();
};

// The window procedure of the hint's pop-up window.
LRESULT StdFunctionPopupWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
