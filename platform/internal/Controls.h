// Registration of the window classes the layer itself provides (controls, dialogs, the MDI client, the
// menu bar). Each may be called any number of times; InitCommonControls calls them all.
#pragma once

#include "platform/WinTypes.h"

namespace platform::internal {

void RegisterDialogClasses();   // "#32770", "Button", "Static", "Edit", "ListBox", "ComboBox"
void RegisterMdiClasses();      // "MDICLIENT"
void RegisterMenuClasses();     // "VeltoMenuBar" and the menu bar handler
void RegisterToolbarClasses();  // "ToolbarWindow32"

// True while the SC_CLOSE item of the window's window menu (GetSystemMenu) is greyed.
bool IsSystemCloseGrayed(HWND hwnd);

}  // namespace platform::internal
