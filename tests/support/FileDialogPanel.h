// The program's panel in a file dialog shown with a template, as the dialog's child windows hold it.
#pragma once

#include "platform/WinUser.h"

#include <string>

namespace velto::test {

// The panel among the file dialog's children (the dialog's own file-name field is one too); null without.
inline HWND FileDialogPanel(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[16] = {};
    GetClassName(c, name, sizeof name);
    if (std::string(name) == "#32770") return c;
  }
  return nullptr;
}

}  // namespace velto::test
