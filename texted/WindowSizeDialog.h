// The window-size chooser ("CUSTOMWINSIZE"): a width and a height (or the x and y of a position),
// optionally coupled by an aspect ratio, for the windows that are sized or placed exactly.
#pragma once

#include "platform/WinTypes.h"

struct WindowSizeRecord {
  int aspectWidth = 0;
  int aspectHeight = -1;  // not above 0 (or a width part not above 0): the two values are not coupled
  int first = 0;          // width, or x
  int second = 0;         // height, or y
};

// Runs the dialog over the owner; true when confirmed (first and second then hold the values). While
// coupled, leaving one field writes the other from the ratio (truncated). OK refuses a field without a
// number: it gets the focus with its text selected, and a beep.
bool ChooseWindowSize(HWND owner, WindowSizeRecord* record);
