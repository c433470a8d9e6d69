// The work grid of a 3-D project view and its coordinate aids: the length and angle steps of the grid,
// the coordinate kind positions are snapped and read out in (Cartesian, cylindrical, spherical), the
// grid and snapping switches, and the mappings between pixels of the view's picture, the view plane and
// world coordinates. The view draws the grid through it, and a click in point-placement mode places a
// point on the grid (a drop, a point with a local system oriented like the view).
//
// The view plane is the plane through the view's target point parallel to the picture. Lengths are held
// in metres and angles in radians; coordinates handed to the user are in the current display units.
#pragma once

#include "kvcore/kvstring.h"
#include "kvcore/matrix.h"
#include "kvcore/vector3.h"
#include "platform/WinTypes.h"

#include <functional>
#include <vector>

class mvkPassport;

namespace velto::ui {

class BenchWindow;

class BenchTools {
 public:
  // Coordinate kinds (also the command ids of the kind menu).
  enum Kind { kCartesian = 538, kCylindrical = 537, kSpherical = 536 };

  explicit BenchTools(BenchWindow& view);
  ~BenchTools();
  BenchTools(const BenchTools&) = delete;
  BenchTools& operator=(const BenchTools&) = delete;

  // ---- switches (the view's commands 2125 and 2126)
  // Grid on: the step is checked (interactively) and the view levels itself to the grid; false when the
  // step does not suit the view. Grid off also switches snapping off.
  bool ToggleGrid();
  // The levelling of switching the grid on, under the wait cursor: for Cartesian coordinates the view
  // turns to look along the nearest world axis and shifts its target's depth to the nearest grid plane
  // of the length step; for cylindrical and spherical ones it turns to look along world z or
  // horizontally at an azimuth of the angle step, and its plane goes through the origin (a cylindrical
  // grid seen along a world axis keeps the nearest plane of the length step).
  void AlignViewToGrid();
  void ToggleSnap() { snap_ = !snap_; }
  bool IsGridOn() const { return gridShown_ && stepFits_ && planeFits_; }
  bool IsSnapOn() const { return IsGridOn() && snap_; }
  bool IsGridShown() const { return gridShown_; }
  // A project opens: grid and snapping off, Cartesian kind, no base system.
  void Reset();

  int GetKind() const { return kind_; }
  void SetKind(int kind);
  mvkPassport* GetBaseSystem() const { return base_; }

  // ---- steps (metres, radians)
  double GetLengthStep() const { return lengthStep_; }
  double GetAngleStep() const { return angleStep_; }
  // The length step's text ("1.0000e-01 [m]" form, in current units).
  kvstring GetLengthStepText() const;
  // Stores the visible extents of the picture (world lengths) and checks the step quietly.
  bool SetVisibleExtents(double width, double height);
  // Whether a length step suits the view: not finer than 10 pixels and below the view's scale. With
  // interactive, a better step is proposed (Yes takes it, No opens the grid settings, Cancel gives up).
  bool CheckLengthStep(double step, bool interactive);
  // New steps (the grid page of the view's settings); false (nothing changed) when the length does not
  // suit the view or a step is not positive.
  bool SetSteps(double length, double angle);
  // 1, 2 or 5 times a power of ten at or above x (up) or at or below x (down); x > 0.
  static double NiceStepValue(double x, bool up);
  void UpdateUnitFactors();
  // Numbers written into fields and value texts: exponent form, width 12, 4 digits after the point.
  static kvstring FormatCoordinate(double x);
  // The program-wide tolerances: 1 % of the current length step; the pick tolerance (the world length
  // of 5 pixels in the view that last asked).
  static double StepTolerance();
  static double PickTolerance();
  void UpdatePickTolerance();

  // ---- mappings (pixels of the picture's client area, x right, y down)
  vector3 PixelToPlane(double x, double y) const;
  vector3 PixelToWorld(double px, double py, bool snap) const;
  vector3 PixelToViewAxes(double px, double py, bool snap) const;
  vector3 WorldToPixel(const vector3& p) const;
  // Snapped coordinates of the current kind, in display units.
  vector3 PixelToGridCoords(double px, double py) const;
  // Snaps a world point in the given kind; the result is in that kind's coordinates ((x, y, z),
  // (φ, ρ, z) or (φ, θ, r)), in display units with toDisplay.
  vector3 SnapPoint(const vector3& p, int kind, bool toDisplay) const;
  static bool PointsDiffer(const vector3& a, const vector3& b);

  // ---- the view's orientation: the world axis it looks along (3 Z, 2 Y, 1 X, 0 none); whether the view
  // plane is vertical and holds the world Z axis.
  int GetViewAxis() const;
  bool IsMeridianView() const;

  // ---- the grid
  // The world points of the grid as the view now shows it, and its colour (the inverse of the view's
  // background; black on a background with a 127 component). Clears the grid switch (and the plane fit)
  // when the view cannot show a grid. Empty when the grid is off.
  std::vector<vector3> CollectGrid(bool interactive);
  static COLORREF GridColour(COLORREF background);
  // Draws the grid into the view's canvas (one-pixel points).
  void DrawGrid(bool interactive);
  // The polar angle of (v.x, v.y) in [0, 2π) taken to a multiple of the angle step.
  float SnapPolarAngle(const vector3& v) const;
  void GetPolarRange(float& rmin, float& rmax, float& phiMin, float& phiMax) const;

  // ---- placing objects
  // A point at the pixel, snapped to the grid in the current kind; null when the project is busy or the
  // point does not build.
  mvkPassport* CreatePointAt(int px, int py);
  // A point and a local system on it oriented like the view; null when nothing could be made.
  mvkPassport* CreateLocalSystemAt(int px, int py);

  // ---- the coordinate bar along the bottom of the view (a child dialog of the view's window): the
  // coordinates under the mouse in the current kind, their units, the depth or azimuth typed and applied,
  // the kind menu, the base system list and the base pick switch.
  // Makes the bar (once the view's window stands); the bar goes with the window.
  void CreateBar();
  void ForgetBar();
  HWND GetBarWindow() const { return bar_; }
  // The bar's height in pixels (0 while hidden or before it is made).
  int GetBarHeight() const;
  // Moves the bar to the bottom of a client area of the given size, across its width.
  void PlaceBar(int width, int height);
  void ToggleBar();
  bool IsBarShown() const { return barShown_; }
  // The read-out for the mouse at a pixel of the picture.
  void UpdateReadout(int px, int py);
  void ShowCoordinates(const vector3& v);
  void UpdateFieldStates();
  void UpdateUnitLabels();
  // A new coordinate kind from the kind menu: the bar follows it and the view is redrawn.
  void SelectKind(int kind);
  // Applies what is typed in field 0, 1 or 2: a depth moves the view plane, an azimuth turns the view.
  // False (after a warning) when the text is no number.
  bool ApplyField(int field);
  bool IsBasePickOn() const { return basePick_; }
  // The base pick switch (the bar's button): refused with a beep while another view picks a base system
  // or the model is busy.
  void ToggleBasePick();
  void SelectBaseByName(const kvstring& text);
  // Takes a local system as the base system (other objects are ignored).
  void SetBaseSystem(mvkPassport* object, bool fromPick);
  // An object was picked in a view / is being removed.
  void OnPicked(mvkPassport* object);
  void OnObjectRemoved(mvkPassport* object);
  LRESULT OnBarCommand(int id, int code);
  static INT_PTR BenchToolsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static BenchTools* FromBarWindow(HWND window);
  // Whether any view is picking a base system.
  static bool IsBasePickActive();
  // The kind menu's choice (tests put their own here): the chosen kind or 0.
  static std::function<int(HMENU)>& KindMenuTracker();

  // ---- cursors over the picture and keyboard focus
  // The focus rule and the cursor for the view's mode, picking panel and drag state.
  void UpdateCursor();
  // Clears a refused drag's cursor and chooses again (the left button was released).
  void RefreshCursor();
  void ShowPointCursor();
  void ShowSelectCursor();
  void ShowBodyCursor();
  void ShowMode8Cursor();
  void ShowDragCursor();
  void ShowForbiddenCursor();
  void ShowRotateCursor();
  void ShowShiftCursor();
  void ShowZoomInCursor();
  void ShowZoomOutCursor();
  void ShowArrowCursor();
  // The status line's text (an empty one shows the ready text).
  static void ShowHint(const kvstring& text);
  void SetEditorPick(bool on) { editorPick_ = on; }
  bool IsEditorPick() const { return editorPick_; }
  bool IsForbidden() const { return forbidden_; }
  // The cursor the tools showed last.
  HCURSOR GetShownCursor() const { return shownCursor_; }

  // The question asked when a step does not suit the view (the proposed step's text): IDYES, IDNO or
  // IDCANCEL. Replaceable for tests and batch runs; by default a message box.
  static std::function<int(const kvstring& proposal)>& StepQuestion();

 private:
  // The view plane's point of a pixel placed by the target and orientation.
  vector3 PlaneToWorld(const vector3& plane) const;
  double ViewWidth() const;
  double ViewHeight() const;
  // The grid's steps as snapping uses them.
  void CollectLattice(std::vector<vector3>& out, const vector3& c, const vector3& u, const vector3& v,
                      int n) const;
  void CollectPolar(std::vector<vector3>& out, const vector3& c, const vector3& u, const vector3& v, double l,
                    double a) const;
  bool ProposeStep(double proposal, bool coarse);

  BenchWindow& view_;
  mvkPassport* base_ = nullptr;
  int kind_ = kCartesian;
  double visibleWidth_ = 0.0, visibleHeight_ = 0.0;
  double lengthFactor_ = 1.0, angleFactor_ = 1.0;
  bool gridShown_ = false;
  bool snap_ = false;
  bool stepFits_ = true;
  bool planeFits_ = true;
  double lengthStep_ = 0.1;
  double angleStep_ = 0.2617993877991494;
  // The coordinate bar and the cursors.
  void ShowCursorOf(int index);
  void DrawAxisButtons();
  void AddBaseName(const kvstring& name);
  HWND bar_ = nullptr;
  bool barShown_ = true;
  bool basePick_ = false;
  bool forbidden_ = false;
  bool editorPick_ = false;
  HCURSOR cursors_[11] = {};
  HCURSOR shownCursor_ = nullptr;
};

}  // namespace velto::ui
