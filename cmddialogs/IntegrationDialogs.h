// The dialogs of the integration settings of a project manager.
//
// "SELMETHODDIALOG2" chooses the method of the normal dynamics (an automatic-step or a constant-step
// method) and, after "параметры >>", edits the steps and tolerances of the chosen group. Confirmed
// without the settings shown it changes only the method. The checks of the automatic group run in a
// fixed order, each with its warning box (group 5400): 15 initial step not a number (stop), 16 negative
// initial step (noted), 17/18 minimum step not a number or not above zero (stop), 19 maximum step not a
// number (stop), 90 the initial step outside [minimum, maximum] (stop), 20/21 tolerances not numbers
// (stop), 22 maximum below minimum, 23/24 tolerances not above zero (each noted). A stop keeps the
// dialog open; a noted error keeps the values and closes at the next confirmation. The constant group
// refuses a step that is not a number (25) or negative (26); a step of 0 is accepted here.
//
// The equilibrium settings are a property sheet of two pages: the conditions the search holds
// ("ConditionEqulibrium", ConditionDialogs.h) and "PARAMETEREQULIBRIUM", the manager's settings of the
// search; the number of base points is shown as the stored number plus one and must be above 2
// (5400/96). A page whose data does not read keeps the sheet open.
#pragma once

#include "platform/WinTypes.h"

class kvstring;
class manager;

namespace velto::cmddialogs {

// The method dialog over the owner for the manager's settings; true when it ended with IDOK.
bool RunIntegrationMethodDialog(HWND owner, manager* m);
// The equilibrium settings' sheet over the owner (not opened, with the desk's messages in the output
// window, when the conditions page cannot start); true when they were accepted and stored.
bool RunEquilibriumSettingsDialog(HWND owner, manager* m);
// The language text of a dynamics command kind's method title (constant rows first); empty when none.
kvstring GetMethodTitle(int subKind);

}  // namespace velto::cmddialogs
