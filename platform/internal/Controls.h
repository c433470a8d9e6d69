// Registration of the window classes the layer itself provides (controls, dialogs, the MDI client, the
// menu bar). Each may be called any number of times; InitCommonControls calls them all.
#pragma once

#include "platform/WinControls.h"
#include "platform/WinTypes.h"

#include <string>

namespace platform::internal {

void RegisterDialogClasses();   // "#32770", "Button", "Static", "Edit", "ListBox", "ComboBox"
void RegisterMdiClasses();      // "MDICLIENT"
void RegisterMenuClasses();     // "VeltoMenuBar" and the menu bar handler
void RegisterToolbarClasses();  // "ToolbarWindow32"

// True while the SC_CLOSE item of the window's window menu (GetSystemMenu) is greyed.
bool IsSystemCloseGrayed(HWND hwnd);
// Pops up the window's menu (GetSystemMenu) at its client corner; the item chosen goes to the window as
// WM_SYSCOMMAND. Nothing headless.
void TrackWindowMenu(HWND hwnd);

// A property sheet's page: a child dialog of the sheet from its template (a template made for a pop-up
// dialog too), whose Enter and Esc go to the sheet as IDOK and IDCANCEL. Null when the template is missing.
HWND CreatePageDialog(HINSTANCE instance, LPCSTR templateName, HWND sheet, DLGPROC proc, LPARAM param);
// The size of a dialog template in pixels and its caption (program text); false when it is missing.
bool DialogTemplateSize(HINSTANCE instance, LPCSTR templateName, int* width, int* height, std::string* title);
// The hook set by SetModalDialogHook (empty when none).
ModalDialogHook CurrentModalDialogHook();
// Before the modal dialog hook answers `dialog` (a shown top-level window): waits until the window system
// has put it on the screen (exposed it), up to ten seconds, running the program's events meanwhile. A dialog
// hidden before the window manager had put it up was placed after it was hidden and stayed on the screen
// unpainted, or was taken down with the manager's frame while the toolkit still held it, which left the
// program's focus on a window no longer there.
void WaitOnScreenForHook(HWND dialog);
// EndDialog of a property sheet: the pages made hear PSN_RESET and the sheet ends; false for any other
// window.
bool EndPropertySheet(HWND sheet);

// A control that knows whether anything of it waits to be painted (a change it took since it was last
// painted whole): UpdateWindow paints it only then, as it paints only a window with something to
// paint. Every other window is painted at each UpdateWindow.
class PaintsWhenDue {
 public:
  virtual ~PaintsWhenDue() = default;
  virtual bool HasPaintDue() const = 0;
};

}  // namespace platform::internal
