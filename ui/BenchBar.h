// The tool bar across the top of a 3-D project view: the view's mouse mode (a radio group of check
// buttons: none, point placement, selection, rotation, shift, zoom in, zoom out, body choice for the
// force display, no click action), the display switches (filters, real image, depth shading, motion
// trace), the grid, the display settings and the body-force display.
//
// The check state of the mode buttons is the truth: GetMode reads the buttons. While a key is held with
// the focus in the view, Ctrl shows the rotation mode, Shift the shift mode and F2 point placement
// (quasi-modes), without touching the stored mode.
//
// A view that looks through a camera has a short bar: the display switches, the assembly choice, the
// display settings and the camera's viewing angle in whole degrees (a read-only field with an up-down
// control that wraps 180 to 0 and 0 to 180); the view then takes its angle from the bar.
#pragma once

#include "desk/ChildDialog.h"

namespace velto::ui {

class BenchWindow;

class BenchBar : public ChildDialog {
 public:
  // Mode button commands, in mode order 0..8.
  static constexpr int kModeButtons[9] = {168, 164, 165, 160, 161, 162, 163, 166, 167};
  // Commands of the other buttons.
  enum Command {
    kFilters = 139, kRealImage = 156, kTrace = 158, kDepthShading = 159, kForceDisplay = 170,
    kAllBodies = 171, kAssembly = 2102, kSettings = 2123, kGrid = 2125, kFit = 2121
  };
  // The camera layout's angle field and its up-down control.
  static constexpr int kAngleField = 2145, kAngleUpDown = 2146;

  explicit BenchBar(BenchWindow& view);
  ~BenchBar() override;

  // The bar across the given width, as high as its tool bar; the height argument is not used.
  void Resize(int width, int height) override;
  // Brings every button up to date (builds the tool bar on first use).
  void Update() override;

  // Builds the bar anew in the layout the view needs now (the camera layout for a view through a camera).
  void Rebuild();
  bool IsCameraLayout() const { return cameraLayout_; }
  // The viewing angle of a camera view in radians: that of the angle field, or the camera's own while
  // the field is empty.
  double GetAngle() const;
  // The angle field's whole degrees (-1 while it is empty) and its text.
  int GetAngleDegrees() const { return angleDegrees_; }
  HWND GetAngleField() const { return angleField_; }
  HWND GetAngleUpDown() const { return angleUpDown_; }

  int GetMode() const;
  // Mode 0, the previous mode remembering the current one; back to the previous mode.
  void ResetMode();
  void RestoreMode();
  // Makes a mode the current one (as its button does when it is off) and checks its button.
  void SelectMode(int mode);
  int GetCurrentMode() const { return current_; }
  int GetPreviousMode() const { return previous_; }

  void Show(bool shown);
  bool IsHidden() const { return hidden_; }
  // The bar's height in pixels (0 while hidden).
  int GetHeight() const;
  HWND GetToolbar() const { return toolbar_; }

  bool IsButtonChecked(int id) const;
  bool IsButtonEnabled(int id) const;
  // Unchecks every checked button first..last other than id, then checks id.
  void RadioCheck(int first, int last, int id);
  void SetCheck(int id, bool state);
  void SetEnabled(int id, bool state);

  // The buttons' commands (id) and notifications.
  LRESULT OnCommand(int id);
  LRESULT OnNotify(const NMHDR* header);

  // Set by every command of the bar: the object editor awaits a picked object or the view picks a base
  // system.
  static bool PickFlag();

 private:
  void Build();
  void BuildAngleField();
  void SetAngleDegrees(int degrees);
  void ToggleMode(int mode);
  // The modes' radio group: checks the mode's button.
  void CheckMode(int mode);
  bool FocusInView() const;
  bool PointPlacementAllowed() const;

  BenchWindow& view_;
  int current_ = 0;
  int previous_ = 0;
  short savedDepthShading_ = 0;
  bool hidden_ = false;
  HWND toolbar_ = nullptr;
  bool cameraLayout_ = false;
  HWND angleField_ = nullptr;
  HWND angleUpDown_ = nullptr;
  // The field's angle, read when its text is set (the field is read-only): degrees, -1 while empty.
  int angleDegrees_ = -1;
};

}  // namespace velto::ui
