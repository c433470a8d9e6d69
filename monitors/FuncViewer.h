// The function viewer: the panel on the right of a function monitor window (dialog "FUNCTIONVIEW"). The
// user picks one of the project's functions (combo 220, refreshed by 101), the free argument (radio
// buttons 102..106) and its range (fields 110..119), fixes the other arguments (fields 131..135) and
// draws (334); the drawn functions are listed in 221 and removed by 316 and 337. 223 and 222 hold the unit
// texts of the ordinate and the abscissa; 204/210, 208/206, 215/217 and 213/219 shift and zoom the
// axes; the spin 501 sets the pen width shown in 500 (0.25 mm to 1.50 mm); 505 saves the picture.
//
// The panel owns no model data: the drawn functions, ranges and scales belong to its monitor.
#pragma once

#include "desk/ChildDialog.h"

#include <array>
#include <functional>

class function;
struct saUnits;

namespace velto::monitors {

class mvkFunMonitor;

// The kind of object the object editor asks for as its next parameter (0 when none is open); the program
// installs it.
void SetFunctionViewerEditorQuery(std::function<int()> query);

class FuncViewer : public ChildDialog {
 public:
  // The panel on the function monitor window; the window's monitor gets it as its viewer.
  explicit FuncViewer(HWND monitorWindow);
  ~FuncViewer() override;

  // Keeps the panel's width at the right edge of a window of that size.
  void Resize(int width, int height) override;
  // A new pen width is taken once both unit fields read.
  void Update() override;

  // (spin position + 1) x 0.25 millimetres.
  double GetPenWidth() const;
  // Factors that turn SI values into the axis units; 0 when the unit text does not read (reported).
  double GetAbscissaFactor();
  double GetOrdinateFactor();
  // The field's text when the field counts; otherwise the unit text of the selected function's values
  // (223) or free argument (222).
  kvstring GetUnitText(int field);
  // The field holds text, or it is empty while the first drawn function's quantity there has no units.
  bool UnitFieldCounts(int field);
  // Reads the units of field 222 or 223 and checks them against the drawn functions; false (reported,
  // the field focused) when they do not read or do not fit.
  bool ReadUnits(int field, saUnits* out);
  // The value typed in a range or value field, in SI; false when empty or not read.
  bool ReadValue(int field, double* out);
  // Samples the selected function over the range typed and sets or widens the monitor's ranges.
  bool ScanValueRange();
  // Fills combo 220 with the project's functions that fit the unit fields.
  bool FillFunctionList();
  // Shows the drawn function selected in list 221.
  void ShowDrawnFunction();
  void SelectFunction();
  void ChooseArgument(int a);
  // The commands of the panel's buttons.
  void Draw();
  void Erase();
  void EraseAll();
  void RefreshList();
  // The spin's step: the position moves by delta and wraps at both ends.
  void StepPen(int delta);
  // A double click on a drawn function while the object editor asks for a function hands it over.
  void HandOver();

  // A message to the list of drawn functions (221); changes made through it notify nobody, as the
  // list's own changes by the program do not.
  LRESULT ListMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool ListQuiet() const { return quiet_; }

  mvkFunMonitor* Monitor() const;
  function* GetSelected() const { return selected_; }
  int GetFreeArgument() const { return freeArgument_; }
  int GetArgumentCount() const { return argCount_; }
  int GetPenPosition() const { return penPosition_; }
  // State the monitor puts in (FillViewer).
  void SetSelection(function* f, int argCount, int freeArgument) {
    selected_ = f;
    argCount_ = argCount;
    freeArgument_ = freeArgument;
  }
  void SetRangeFields(int minField, int maxField) {
    minField_ = minField;
    maxField_ = maxField;
  }
  // Argument value i (SI) as read from its field.
  double ArgumentValue(int i) const { return values_[static_cast<std::size_t>(i)]; }

 private:
  void SetArgumentRows(int a, bool editable);
  void ShowRange(int minField, int maxField);
  void ShowDesk(UINT type);
  bool ReadAndCheckUnits(int field, saUnits* out);
  bool Evaluate(const double* args, double* out);

  HWND monitorWindow_ = nullptr;
  int argCount_ = 0;
  int freeArgument_ = 1;
  int minField_ = -1, maxField_ = -1;
  int penPosition_ = 1;
  function* selected_ = nullptr;
  double argMin_ = 0, argMax_ = 0;
  std::array<double, 5> values_{};
  bool busy_ = false;
  bool quiet_ = false;
};

}  // namespace velto::monitors
