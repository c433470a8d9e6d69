// Registration of the window classes the layer itself provides (controls, dialogs, the MDI client, the
// menu bar). Each may be called any number of times; InitCommonControls calls them all.
#pragma once

namespace platform::internal {

void RegisterDialogClasses();   // "#32770", "Button", "Static", "Edit", "ListBox", "ComboBox"
void RegisterMdiClasses();      // "MDICLIENT"
void RegisterMenuClasses();     // "VeltoMenuBar" and the menu bar handler
void RegisterToolbarClasses();  // "ToolbarWindow32"

}  // namespace platform::internal
