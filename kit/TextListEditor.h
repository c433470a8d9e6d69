// The text-list editor: lines of text (the comment lines a table is written with, titles) edited in the
// text window "MVKEDITTEXT", one line per string. OK replaces the lines by the edited ones, empty lines
// left out; Cancel keeps them.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <vector>

// Runs the editor modally over the owner (null: the frame); true when confirmed.
bool EditTextList(HWND owner, std::vector<std::string>* lines);
