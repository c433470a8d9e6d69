// The console of a 3-D project view and its step pads: small panels of arrow buttons that turn, shift
// and zoom the view in fixed steps, repeating every 75 ms while a button is held and the cursor stays on
// it. The console ("BENCHBOXDLG", one per view, command 1316) carries all three groups with their step
// fields; the rotation pad ("BENCHROTDLG") and the shift pad ("BENCHSHIFTDLG") are made by the view's
// coordinate-system window and carry one group each.
//
// Steps: the rotation step in degrees or radians, the shift step in percent of the view's scale, metres,
// centimetres or millimetres, and the zoom factor; each value lives in a range record (minimum,
// maximum, step of its up and down buttons, field width and precision) that a right click on its field
// offers to edit ("RangeDialog").
#pragma once

#include "platform/WinTypes.h"

namespace velto::ui {

class BenchWindow;

class ViewConsole {
 public:
  enum Form { kConsole = 0, kRotationPad = 1, kShiftPad = 2 };
  enum RotationUnit { kRadians = 0, kDegrees = 1 };
  enum ShiftUnit { kPercent = 0, kMillimetres = 1, kCentimetres = 2, kMetres = 3 };
  // The values whose range the range dialog edits.
  enum Value { kRotationValue = 0, kShiftValue = 1, kScaleValue = 2 };
  struct Range {
    float min, max, step, width, precision;
  };
  // The view's command that shows and hides its console.
  static constexpr UINT kCommand = 1316;
  static constexpr UINT kRepeatPeriod = 75;
  // Controls.
  enum Control {
    kTurnZMinus = 101, kTurnUpLeft = 102, kTurnUp = 103, kTurnUpRight = 104, kTurnLeft = 105, kTurnRight = 106,
    kTurnDownLeft = 107, kTurnDown = 108, kTurnDownRight = 109, kTurnZPlus = 110,
    kShiftUpLeft = 111, kShiftUp = 112, kShiftUpRight = 113, kShiftLeft = 114, kShiftRight = 115,
    kShiftDownLeft = 116, kShiftDown = 117, kShiftDownRight = 118, kShiftNear = 119, kShiftFar = 120,
    kFit = 121, kZoomIn = 122, kZoomOut = 123, kScaleField = 124, kScaleUp = 125, kScaleDown = 126,
    kDegreesButton = 127, kRotationField = 128, kRotationUp = 129, kRotationDown = 130, kPercentButton = 131,
    kShiftField = 132, kShiftStepUp = 133, kShiftStepDown = 134, kRadiansButton = 135, kCentimetresButton = 136,
    kMillimetresButton = 137, kMetresButton = 138, kResetShift = 140, kResetTurn = 141
  };

  // form kConsole: owner is the view's window; the pads: owner is its coordinate-system window. The
  // panel is made hidden (the console) or shown at its place (the pads).
  ViewConsole(HWND owner, BenchWindow& view, int form);
  ~ViewConsole();
  ViewConsole(const ViewConsole&) = delete;
  ViewConsole& operator=(const ViewConsole&) = delete;

  HWND GetWindow() const { return window_; }
  int GetForm() const { return form_; }
  BenchWindow& GetView() const { return view_; }
  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden);

  // The range record of the value the range choice names, in its present unit.
  void SetRangeChoice(int value) { rangeChoice_ = value; }
  int GetRangeChoice() const { return rangeChoice_; }
  void GetRange(float& min, float& max, float& step) const;
  void GetFormat(int& width, int& precision) const;
  void SetRange(float min, float max, float step);

  float GetRotationStep() const { return rotationStep_; }
  float GetShiftStep() const { return shiftStep_; }
  float GetScaleFactor() const { return scaleFactor_; }
  int GetRotationUnit() const { return rotationUnit_; }
  int GetShiftUnit() const { return shiftUnit_; }
  // The rotation step in radians, the shift step in metres (percent of the view's present scale).
  double RotationRadians() const;
  double ShiftMetres() const;
  // The button being repeated (0: none).
  int GetRepeatButton() const { return repeat_; }

  // One step of a button on the view the panel acts on.
  void Act(int id);

  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  Range& RecordOf(int value);
  const Range& RecordOf(int value) const;
  int FieldOf(int value) const;
  float& ValueOf(int value);
  void WriteText(int value);
  // Reads an edited field into its value; false (after the message) when it is no number or out of range.
  bool CheckText(int value);
  void StepValue(int value, bool up);
  void StartRepeat(int id);
  void EndRepeat();
  void Tick();
  void SwitchRotationUnit();
  void SwitchShiftUnit(int clicked);
  void OnRightPress(int x, int y);
  void OnCommand(int id, int code);
  // The view the commands and repeats act on: the active view window's, else (repeats only) its own.
  BenchWindow* TargetView(bool repeating) const;
  void Place();

  HWND window_ = nullptr;
  int form_;
  BenchWindow& view_;
  float rotationStep_ = 15.0f;
  float shiftStep_ = 5.0f;
  float scaleFactor_ = 1.5f;
  bool hidden_ = true;
  int rotationUnit_ = kDegrees;
  int shiftUnit_ = kPercent;
  Range ranges_[7];
  int repeat_ = 0;
  int rangeChoice_ = kRotationValue;
  bool edited_[3] = {false, false, false};
  bool menuShown_ = false;
};

}  // namespace velto::ui
