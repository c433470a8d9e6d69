// The windows of a tire parameter set's characteristics view: the modeless dialog of its coefficients and
// the monitor window of its cornering stiffness against the vertical load ("Ky"). The object menu's command
// kShowTireCharacts opens them (shell/ObjectMenu).
#pragma once

#include "platform/WinTypes.h"

class MvkTireT;
class QWidget;

namespace velto::tires_view {

// The object command that shows the characteristics of the object's tire parameter set.
constexpr int kShowTireCharacts = 1054;

// Installs the shower of every tire parameter set's view (once, at start-up).
void InstallTireCharactsWindows();

// What tests look at: the view's dialog (null when none) and its load-table window (null when closed).
QWidget* CharactsDialogOf(MvkTireT& params);
HWND LoadTableWindowOf(MvkTireT& params);

}  // namespace velto::tires_view
