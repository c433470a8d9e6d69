// The units filter of object lists: a dialog's combo box of unit texts and a check control that switches
// the filter on, so that the dialog lists only objects of one dimension. The combo's first entry opens
// "SELECT_UNITS", where any unit text can be typed (with the units menu of value fields); the second is
// the dimensionless " [ ]", then the unit texts chosen so far in this run, shared by every filter.
#pragma once

#include "kvcore/kvstring.h"
#include "model/ModelBridge.h"
#include "model/Units.h"
#include "platform/WinTypes.h"

class Toolbar;

// The owning dialog reads the filter through its UnitsFilter part (on, units).
class UnitsFilterChoice : public UnitsFilter {
 public:
  // Check id and combo id -1: no such control. With a tool bar the check control is its button.
  UnitsFilterChoice(HWND dialog, int checkId, int comboId, Toolbar* bar);
  UnitsFilterChoice(const UnitsFilterChoice&) = delete;
  UnitsFilterChoice& operator=(const UnitsFilterChoice&) = delete;

  // Switches the filter on or off (the check control follows; on also reads the combo's choice).
  void SetEnabled(bool on);
  // Makes the units the filter's: their unit text is selected in the combo (added, and remembered for
  // the next filters, when it is not there).
  void SetUnits(const saUnits& units);
  // Runs "SELECT_UNITS": OK takes the typed units (true); otherwise the units kept before are selected
  // again (false).
  bool Choose();
  // The combo's choice: the first entry runs Choose, another one is read as the filter's units.
  void ReadSelection();
  // Adds to the combo the remembered unit texts it does not list yet.
  void AddRecentTexts();

  const saUnits& GetChosenUnits() const { return chosen_; }
  bool IsOn() const { return on; }

 private:
  void CheckControl(bool checked);
  HWND dialog_;
  int checkId_;
  int comboId_;
  Toolbar* bar_;
  saUnits chosen_;
};

// The procedure of "SELECT_UNITS"; its init parameter is the saUnits that receives the result.
INT_PTR SelectUnitsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Forgets the remembered unit texts (at the end of the run).
void ClearRecentUnitTexts();
